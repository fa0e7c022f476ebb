/*
 * Tests PracticeControls, a widget that edits a PracticeSettings value and emits SettingsChanged
 * whenever the user changes it. Controls records every emitted value, so each test can count
 * announcements and read the latest one. SetSettings only shows a value and emits nothing, while
 * edits to the child widgets, the Slower and Faster keys, and Return in the ladder edit do emit.
 * The tests reach the speed edit, ladder check and edit, pause combo and stacked pause-amount
 * widget through public members and drive them directly.
 */
#include "audio/qt/PracticeControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace vorel {
namespace {

// The controls with every announced setting recorded.
struct Controls {
    PracticeControls widget;
    std::vector<PracticeSettings> announced;
    Controls() {
        // The lambda captures this, so each Controls must stay where it was built while the widget
        // can still emit.
        QObject::connect(&widget, &PracticeControls::SettingsChanged,
                         [this](const PracticeSettings& s) { announced.push_back(s); });
    }
};

void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    // The ladder text is committed by the Return key press, not by setText alone, as the ladder
    // test relies on.
    QTest::keyClick(edit, Qt::Key_Return);
}

TEST(PracticeControls, ShowsSettingsWithoutAnnouncingThem) {
    Controls c;
    PracticeSettings s;
    s.TempoPercent = 80;
    s.LadderOn = true;
    s.LadderSteps = {60, 80, 100};
    s.Pause = PracticeSettings::PauseMode::Proportional;
    s.PausePercent = 150;
    c.widget.SetSettings(s);
    EXPECT_TRUE(c.announced.empty());
    // A tempo of 80 percent shows as speed 0.8; the speed edit is disabled because the ladder is
    // on.
    EXPECT_DOUBLE_EQ(c.widget.FSpeedEdit->value(), 0.8);
    EXPECT_FALSE(c.widget.FSpeedEdit->isEnabled());
    EXPECT_TRUE(c.widget.FLadderCheck->isChecked());
    // Each step is shown divided by 100, with at least one decimal, so 100 appears as "1.0".
    EXPECT_EQ(c.widget.FLadderEdit->text(), QStringLiteral("0.6 0.8 1.0"));
    // Combo index 2 is the Proportional mode, 1 is Fixed and 0 is None, as the pause-mode test
    // confirms.
    EXPECT_EQ(c.widget.FPauseCombo->currentIndex(), 2);
    EXPECT_EQ(c.widget.FPauseAmount->currentWidget(), c.widget.FPausePercentEdit);
    EXPECT_EQ(c.widget.FPausePercentEdit->value(), 150);
    // Settings() gives back exactly what SetSettings was given.
    EXPECT_EQ(c.widget.Settings(), s);
}

TEST(PracticeControls, SpeedEditAndKeysAnnounceTheNewTempo) {
    Controls c;
    c.widget.FSpeedEdit->setValue(0.8);
    ASSERT_EQ(c.announced.size(), 1u);
    EXPECT_EQ(c.announced.back().TempoPercent, 80);
    // Each key moves the tempo by 5 percent: 80 then 75 then 70, then Faster brings it back to 75,
    // giving four announcements including the first edit.
    c.widget.Slower();
    c.widget.Slower();
    EXPECT_EQ(c.announced.back().TempoPercent, 70);
    EXPECT_DOUBLE_EQ(c.widget.FSpeedEdit->value(), 0.7);
    c.widget.Faster();
    EXPECT_EQ(c.announced.back().TempoPercent, 75);
    EXPECT_EQ(c.announced.size(), 4u);
    // At the end of the range a key changes nothing and announces nothing.
    PracticeSettings fastest;
    fastest.TempoPercent = PracticeSettings::kMaxTempo;
    // SetSettings announces nothing, so the count staying at 4 shows that Faster at the maximum
    // was silent too.
    c.widget.SetSettings(fastest);
    c.widget.Faster();
    EXPECT_EQ(c.announced.size(), 4u);
}

TEST(PracticeControls, TheLadderTakesOnlyPlayableSteps) {
    Controls c;
    c.widget.show();
    c.widget.FLadderCheck->setChecked(true);
    ASSERT_EQ(c.announced.size(), 1u);
    EXPECT_TRUE(c.announced.back().LadderOn);
    EXPECT_TRUE(c.widget.FLadderEdit->isEnabled());
    EXPECT_FALSE(c.widget.FSpeedEdit->isEnabled());

    // Commas and an arrow are accepted as separators, and the edit is rewritten in the canonical
    // spaced form.
    TypeInto(c.widget.FLadderEdit, QStringLiteral("0.5, 0.75 → 1"));
    ASSERT_EQ(c.announced.size(), 2u);
    EXPECT_EQ(c.announced.back().LadderSteps, (std::vector<int32_t>{50, 75, 100}));
    EXPECT_EQ(c.widget.FLadderEdit->text(), QStringLiteral("0.5 0.75 1.0"));

    // Both values lie outside the playable range, so nothing is announced and the edit returns to
    // the last accepted steps.
    TypeInto(c.widget.FLadderEdit, QStringLiteral("0.3 2"));
    EXPECT_EQ(c.announced.size(), 2u);
    EXPECT_EQ(c.widget.FLadderEdit->text(), QStringLiteral("0.5 0.75 1.0"));

    // With the ladder on, the keys move every step.
    c.widget.Faster();
    // Faster adds 5 to each step: 50, 75 and 100 become 55, 80 and 105.
    EXPECT_EQ(c.announced.back().LadderSteps, (std::vector<int32_t>{55, 80, 105}));
}

TEST(PracticeControls, PauseModeShowsItsAmount) {
    Controls c;
    EXPECT_EQ(c.widget.FPauseAmount->currentIndex(), 0);
    c.widget.FPauseCombo->setCurrentIndex(1);
    EXPECT_EQ(c.widget.FPauseAmount->currentWidget(), c.widget.FPauseSecondsEdit);
    // Seconds in the edit are stored as milliseconds: 1.5 becomes 1500.
    c.widget.FPauseSecondsEdit->setValue(1.5);
    EXPECT_EQ(c.announced.back().Pause, PracticeSettings::PauseMode::Fixed);
    EXPECT_EQ(c.announced.back().PauseMs, 1'500);
    c.widget.FPauseCombo->setCurrentIndex(2);
    c.widget.FPausePercentEdit->setValue(75);
    EXPECT_EQ(c.announced.back().Pause, PracticeSettings::PauseMode::Proportional);
    EXPECT_EQ(c.announced.back().PausePercent, 75);
    c.widget.FPauseCombo->setCurrentIndex(0);
    EXPECT_EQ(c.announced.back().Pause, PracticeSettings::PauseMode::None);
    // Returning to None shows the empty first page of the stacked amount widget again.
    EXPECT_EQ(c.widget.FPauseAmount->currentIndex(), 0);
}

TEST(PracticeControls, ThePauseAmountStaysTheSizeOfItsEditInAWidePanel) {
    Controls c;
    c.widget.FPauseCombo->setCurrentIndex(1);
    // A 1900 pixel wide panel would stretch an amount widget that is allowed to grow; the checks
    // require it to keep the width of its wider page and stay in the left half.
    c.widget.resize(1900, c.widget.sizeHint().height());
    c.widget.show();
    // Lets the resize and show take effect in the layout before any geometry is measured.
    QCoreApplication::processEvents();
    const int edit = std::max(c.widget.FPauseSecondsEdit->sizeHint().width(),
                              c.widget.FPausePercentEdit->sizeHint().width());
    EXPECT_EQ(c.widget.FPauseAmount->width(), edit);
    EXPECT_LT(c.widget.FPauseAmount->geometry().right(), 1900 / 2);
}

} // namespace
} // namespace vorel
