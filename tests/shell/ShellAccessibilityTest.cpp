// Screen-reader names and the Tab order of the main window, the about and
// thanks dialogs and the transfer window.
#include "audio/qt/PracticeControls.h"
#include "lesson/qt/DirTreeCtrl.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "net/qt/HTTPForm.h"
#include "shell/qt/AboutForm.h"
#include "shell/qt/LearnForm.h"
#include "shell/qt/PracticeWiring.h"
#include "shell/qt/ProgramObjects.h"
#include "shell/qt/ThanksForm.h"
#include "support/AccessibilityAudit.h"
#include "support/ClosedPort.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

namespace vorel::test {
namespace {

// Members are built in declaration order: noServer before objects, which uses its root, and
// objects before form. The form is destroyed first.
struct MainWindowRig {
    TempDir programDir;
    ClosedPort noServer;
    ProgramObjects objects{noServer.Root()};
    LearnForm form{objects, programDir.Path().string()};

    PracticeControls& Controls() { return form.Practice().Controls(); }
    // Clears the maximised state and sets a fixed size, so the layout is known; activation lets
    // qWaitForWindowActive succeed.
    void ShowActive() {
        form.setWindowState(Qt::WindowNoState);
        form.resize(1100, 640);
        form.show();
        form.activateWindow();
    }
};

// Joins the controls without a name, separated by ", "; an empty string means every control has a
// name.
std::string Unnamed(const QWidget& window) {
    return UnnamedControls(window).join(QStringLiteral(", ")).toStdString();
}

TEST(ShellAccessibility, EveryControlOfTheMainWindowAndItsDialogsHasAName) {
    const std::pair<const char*, std::function<void(const std::function<void(QWidget&)>&)>>
        windows[] = {
            {"main window, practice controls in every state",
             [](const std::function<void(QWidget&)>& audit) {
                 MainWindowRig rig;
                 PracticeSettings settings;
                 // Each pause mode is audited, with the ladder on except in None, so the controls
                 // shown or hidden in each state all get checked.
                 for (const auto pause :
                      {PracticeSettings::PauseMode::None, PracticeSettings::PauseMode::Fixed,
                       PracticeSettings::PauseMode::Proportional}) {
                     settings.Pause = pause;
                     settings.LadderOn = pause != PracticeSettings::PauseMode::None;
                     rig.Controls().SetSettings(settings);
                     audit(rig.form);
                 }
             }},
            {"about",
             [](const auto& audit) {
                 AboutForm form(nullptr);
                 audit(form);
             }},
            {"thanks",
             [](const auto& audit) {
                 ThanksForm form(nullptr);
                 audit(form);
             }},
            {"transfer",
             [](const auto& audit) {
                 HTTPForm form("下载课程");
                 audit(form);
             }},
        };
    // name is copied into the capture, because C++17 lambdas cannot capture structured bindings.
    for (const auto& [name, run] : windows)
        run([name = name](QWidget& window) { EXPECT_EQ(Unnamed(window), "") << name; });
}

TEST(ShellAccessibility, MainWindowNamesItsViewsAndPracticeEdits) {
    MainWindowRig rig;
    EXPECT_EQ(rig.form.CatalogView().accessibleName(), QStringLiteral("课程目录"));
    EXPECT_EQ(rig.form.LessonView().accessibleName(), QStringLiteral("课程内容"));
    EXPECT_EQ(rig.Controls().FLadderEdit->accessibleName(), QStringLiteral("各遍的速度"));
    EXPECT_EQ(rig.Controls().FPauseSecondsEdit->accessibleName(), QStringLiteral("停顿时长"));
}

// Tab walks the tool panel left to right, then the catalog and the lesson,
// and comes back; controls that are off or hidden are passed over.
TEST(ShellAccessibility, MainWindowTabOrderFollowsTheLayout) {
    MainWindowRig rig;
    PracticeControls& controls = rig.Controls();
    PracticeSettings settings;
    settings.LadderOn = true;
    // With the ladder on and a proportional pause, the speed edit and the seconds edit leave the
    // chain, and the ladder and percent edits join it.
    settings.Pause = PracticeSettings::PauseMode::Proportional;
    controls.SetSettings(settings);
    rig.ShowActive();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.form));
    const std::vector<QWidget*> ladder{rig.form.LoopCountEdit(),   controls.FLadderCheck,
                                       controls.FLadderEdit,       controls.FPauseCombo,
                                       controls.FPausePercentEdit, &rig.form.CatalogView(),
                                       &rig.form.LessonView()};
    // TabChain starts from the loop count edit.
    EXPECT_EQ(TabChain(rig.form.LoopCountEdit()), ladder);

    settings.LadderOn = false;
    // With the ladder off and a fixed pause, the speed and seconds edits come back, while the
    // ladder and percent edits drop out.
    settings.Pause = PracticeSettings::PauseMode::Fixed;
    controls.SetSettings(settings);
    const std::vector<QWidget*> fixed{rig.form.LoopCountEdit(),   controls.FSpeedEdit,
                                      controls.FLadderCheck,      controls.FPauseCombo,
                                      controls.FPauseSecondsEdit, &rig.form.CatalogView(),
                                      &rig.form.LessonView()};
    EXPECT_EQ(TabChain(rig.form.LoopCountEdit()), fixed);
}

} // namespace
} // namespace vorel::test
