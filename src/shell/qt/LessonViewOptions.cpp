/*
 * Puts the lesson view's time-column item into the view menu and restores the column state stored
 * with the practice settings. It then saves every later toggle back to them. Errors show as
 * messages, and without a dbms nothing is read or saved.
 */
#include "shell/qt/LessonViewOptions.h"

#include "foundation/Exception.h"
#include "foundation/MessageHelpers.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "shell/PracticeSettingsStore.h"
#include "shell/qt/MainWindowParts.h"

#include <QMainWindow>
#include <QMenu>

namespace vorel {

LessonViewOptions::LessonViewOptions(const MainWindowParts& window, QMenu& viewMenu,
                                     ObjectDBMSClass* dbms)
    : QObject(window.window), dbms_(dbms) {
    InfoTreeCtrl& view = *window.lessonView;
    viewMenu.addAction(view.TimeColumnItem());
    if (dbms_) {
        try {
            view.SetTimeColumnShown(PracticeSettingsStore(*dbms_).LoadTimeColumn());
        } catch (const Exception& failure) {
            ShowError(failure.Message());
        }
    }
    // After the stored state is shown, so that showing it writes nothing.
    connect(&view, &InfoTreeCtrl::TimeColumnToggled, this,
            [this](bool shown) { SaveTimeColumn(shown); });
}

// Both exception kinds end as a message, so nothing escapes this noexcept slot.
void LessonViewOptions::SaveTimeColumn(bool shown) noexcept {
    if (!dbms_)
        return;
    try {
        PracticeSettingsStore(*dbms_).SaveTimeColumn(shown);
    } catch (const Exception& failure) {
        ShowError(failure.Message());
    } catch (const std::exception& failure) {
        ShowError(failure.what());
    }
}

} // namespace vorel
