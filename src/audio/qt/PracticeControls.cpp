/*
 * Builds the tool-panel row of practice widgets and keeps them in step with one PracticeSettings
 * value held in settings_. Each widget handler copies settings_, changes one field and passes the
 * copy to Change. Change normalises the copy, stores it, redraws every widget through ShowSettings
 * and emits SettingsChanged only when the normalised value differs from the one in force.
 * ShowSettings raises showing_ while it writes to the widgets, so the signals those writes fire
 * are dropped by Change instead of coming back as user edits. SetSettings takes values from
 * outside without emitting anything.
 */
#include "audio/qt/PracticeControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSizePolicy>
#include <QSpinBox>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>

namespace vorel {

namespace {

// Page indices of FPauseAmount. Page 0 is the blank widget added first, for no pause, so the
// addWidget calls in the constructor must stay in this order.
constexpr int kPauseSecondsPage = 1;
constexpr int kPausePercentPage = 2;

// Rounds to the nearest percent rather than truncating: 0.29 * 100 is 28.999… in double, which
// lround turns into 29 where a cast would give 28.
int32_t ToPercent(double factor) {
    return static_cast<int32_t>(std::lround(factor * 100.0));
}

} // namespace

PracticeControls::PracticeControls(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* speedLabel = new QLabel(QStringLiteral("速度"), this);
    FSpeedEdit = new QDoubleSpinBox(this);
    // The box shows a factor while the settings store a percent, so the bounds and the step are
    // divided by 100; a tempo of 75 appears as 0.75.
    FSpeedEdit->setRange(PracticeSettings::kMinTempo / 100.0, PracticeSettings::kMaxTempo / 100.0);
    FSpeedEdit->setSingleStep(PracticeSettings::kTempoStep / 100.0);
    FSpeedEdit->setDecimals(2);
    FSpeedEdit->setSuffix(QStringLiteral("×"));
    FSpeedEdit->setToolTip(QStringLiteral("播放速度，音调不变（[ 放慢，] 加快）"));
    speedLabel->setBuddy(FSpeedEdit);

    FLadderCheck = new QCheckBox(QStringLiteral("逐遍加速"), this);
    FLadderCheck->setToolTip(QStringLiteral("每遍依次使用下列速度，最后一个速度用于其余各遍"));
    FLadderEdit = new QLineEdit(this);
    FLadderEdit->setPlaceholderText(QStringLiteral("0.75 0.9 1.0"));
    FLadderEdit->setAccessibleName(QStringLiteral("各遍的速度"));
    FLadderEdit->setToolTip(QStringLiteral("各遍的速度，以空格分隔，例如：0.75 0.9 1.0"));
    // Wide enough for a ladder of four typical steps, so a long ladder does not widen the panel.
    FLadderEdit->setMaximumWidth(
        fontMetrics().horizontalAdvance(QStringLiteral("0.75 0.9 1.0 1.25")));

    auto* pauseLabel = new QLabel(QStringLiteral("停顿"), this);
    FPauseCombo = new QComboBox(this);
    FPauseCombo->addItems(
        {QStringLiteral("无"), QStringLiteral("固定时长"), QStringLiteral("按句长")});
    FPauseCombo->setToolTip(QStringLiteral("每遍之后留出的静音，用于跟读"));
    pauseLabel->setBuddy(FPauseCombo);
    FPauseAmount = new QStackedWidget(this);
    // Blank page shown when the pause mode is none.
    FPauseAmount->addWidget(new QWidget(FPauseAmount));
    FPauseSecondsEdit = new QDoubleSpinBox(FPauseAmount);
    FPauseSecondsEdit->setRange(0.0, PracticeSettings::kMaxPauseMs / 1000.0);
    FPauseSecondsEdit->setSingleStep(0.5);
    FPauseSecondsEdit->setDecimals(1);
    FPauseSecondsEdit->setSuffix(QStringLiteral(" 秒"));
    FPauseSecondsEdit->setAccessibleName(QStringLiteral("停顿时长"));
    FPauseAmount->addWidget(FPauseSecondsEdit);
    FPausePercentEdit = new QSpinBox(FPauseAmount);
    FPausePercentEdit->setRange(PracticeSettings::kMinPausePercent,
                                PracticeSettings::kMaxPausePercent);
    FPausePercentEdit->setSingleStep(25);
    FPausePercentEdit->setSuffix(QStringLiteral(" %"));
    FPausePercentEdit->setAccessibleName(QStringLiteral("停顿占句长的百分比"));
    FPausePercentEdit->setToolTip(QStringLiteral("停顿为刚播放的句子长度的百分比"));
    FPauseAmount->addWidget(FPausePercentEdit);
    // As big as one edit: the pages must stretch the tool panel neither
    // down nor across.
    FPauseAmount->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The size is fixed to the wider of the two edits, so switching pages never resizes the row.
    FPauseAmount->setFixedSize(
        std::max(FPauseSecondsEdit->sizeHint().width(), FPausePercentEdit->sizeHint().width()),
        FPauseSecondsEdit->sizeHint().height());

    // Typed values take effect when complete, not keystroke by keystroke.
    for (QAbstractSpinBox* box : {static_cast<QAbstractSpinBox*>(FSpeedEdit),
                                  static_cast<QAbstractSpinBox*>(FPauseSecondsEdit),
                                  static_cast<QAbstractSpinBox*>(FPausePercentEdit)})
        box->setKeyboardTracking(false);

    for (QWidget* w : {static_cast<QWidget*>(speedLabel), static_cast<QWidget*>(FSpeedEdit),
                       static_cast<QWidget*>(FLadderCheck), static_cast<QWidget*>(FLadderEdit),
                       static_cast<QWidget*>(pauseLabel), static_cast<QWidget*>(FPauseCombo),
                       static_cast<QWidget*>(FPauseAmount)})
        layout->addWidget(w);
    layout->addStretch();

    // Every handler edits a copy, so settings_ only ever changes inside Change, after
    // normalisation.
    connect(FSpeedEdit, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        PracticeSettings s = settings_;
        s.TempoPercent = ToPercent(value);
        Change(s);
    });
    connect(FLadderCheck, &QCheckBox::toggled, this, [this](bool on) {
        PracticeSettings s = settings_;
        s.LadderOn = on;
        Change(s);
    });
    connect(FLadderEdit, &QLineEdit::editingFinished, this, &PracticeControls::LadderEdited);
    connect(FPauseCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        PracticeSettings s = settings_;
        // The combo index is used directly as the PauseMode value, and ShowSettings casts it back,
        // so the item order must stay matched to the PauseMode values.
        s.Pause = static_cast<PracticeSettings::PauseMode>(index);
        Change(s);
    });
    connect(FPauseSecondsEdit, &QDoubleSpinBox::valueChanged, this, [this](double seconds) {
        PracticeSettings s = settings_;
        // Seconds become whole milliseconds, for example 2.5 s gives 2500.
        s.PauseMs = static_cast<int32_t>(std::lround(seconds * 1000.0));
        Change(s);
    });
    connect(FPausePercentEdit, &QSpinBox::valueChanged, this, [this](int percent) {
        PracticeSettings s = settings_;
        s.PausePercent = percent;
        Change(s);
    });
    // Fills the widgets from the default settings_; showing_ turns the signals fired here into
    // no-ops.
    ShowSettings();
}

// Normalised first so that no widget shows an out-of-range value; unlike Change, this emits
// nothing.
void PracticeControls::SetSettings(const PracticeSettings& settings) {
    settings_ = settings.Normalized();
    ShowSettings();
}

// Change runs only when StepTempo reports that the copy was stepped.
void PracticeControls::StepTempo(int direction) {
    PracticeSettings s = settings_;
    if (s.StepTempo(direction))
        Change(s);
}

// Widget writes made by ShowSettings fire the handlers above, and this early return stops them
// from re-entering.
void PracticeControls::Change(const PracticeSettings& settings) {
    if (showing_)
        return;
    const PracticeSettings normalized = settings.Normalized();
    // Normalising can undo the edit (for example a value clamped back to the one already in
    // force). Redrawing then puts the widget back to the value that is actually used, and nothing
    // is emitted.
    if (normalized == settings_) {
        ShowSettings();
        return;
    }
    settings_ = normalized;
    // The widgets are updated before the signal, so a slot that reads Settings() or the widgets
    // already sees the new value.
    ShowSettings();
    Q_EMIT SettingsChanged(settings_);
}

void PracticeControls::LadderEdited() {
    // An empty optional means the text was rejected as a ladder.
    const auto steps = PracticeSettings::ParseLadder(FLadderEdit->text().toStdString());
    if (!steps) {
        // Never keep a ladder that cannot be played: show the one in force.
        ShowSettings();
        return;
    }
    PracticeSettings s = settings_;
    s.LadderSteps = *steps;
    Change(s);
}

void PracticeControls::ShowSettings() {
    showing_ = true;
    const bool ladder = settings_.LadderOn;
    FSpeedEdit->setValue(settings_.TempoPercent / 100.0);
    FSpeedEdit->setEnabled(!ladder);
    FLadderCheck->setChecked(ladder);
    FLadderEdit->setEnabled(ladder);
    FLadderEdit->setText(
        QString::fromStdString(PracticeSettings::FormatLadder(settings_.LadderSteps)));
    // The mode selects both the combo item and the stacked page; any value other than 1 or 2 shows
    // the blank page.
    const int mode = static_cast<int>(settings_.Pause);
    FPauseCombo->setCurrentIndex(mode);
    FPauseSecondsEdit->setValue(settings_.PauseMs / 1000.0);
    FPausePercentEdit->setValue(settings_.PausePercent);
    FPauseAmount->setCurrentIndex(mode == 1   ? kPauseSecondsPage
                                  : mode == 2 ? kPausePercentPage
                                              : 0);
    // Lowered only after every widget has been written, so no intermediate widget state reaches
    // Change.
    showing_ = false;
}

} // namespace vorel
