/*
 * Fills the review commands' parts from the main window's parts and creates the commands, then
 * adds their menu item and their due-count label in the status bar.
 */
#include "shell/qt/ReviewWiring.h"

#include "lesson/LessonDocument.h"
#include "lesson/PlaybackController.h"
#include "lesson/qt/DirTreeCtrl.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "net/NetClass.h"
#include "review/qt/ReviewCommands.h"
#include "shell/qt/MainWindowParts.h"

#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>

namespace vorel {

ReviewCommands* MakeReviewCommands(const MainWindowParts& window, NetClass& net,
                                   ObjectDBMSClass* dbms) {
    ReviewCommands::Parts parts;
    parts.Window = window.window;
    parts.Database = dbms;
    parts.Lesson = window.lesson;
    parts.Catalog = &window.catalogView->Logic();
    // The lambdas capture copies of the window's pointers rather than the parts struct, so they
    // stay valid after window is gone. net is captured by reference and must outlive the commands.
    parts.Opening.StopAudio = [playback = window.playback] { playback->Stop(); };
    parts.Opening.OpenLocal = window.openLocalLesson;
    parts.Opening.Post = window.request;
    // Shows the paragraph, activates the main window, then gives the lesson view keyboard focus.
    parts.Opening.Focus = [main = window.window, view = window.lessonView](LinkNode* node) {
        view->FocusParagraph(node);
        main->activateWindow();
        view->setFocus();
    };
    parts.Opening.MayEdit = [&net](const std::string& id) { return net.CheckRights(id); };
    parts.Notice = window.notice;
    parts.Actions = window.actions;
    parts.Focused = [view = window.lessonView] { return view->FocusedParagraph(); };
    auto* review = new ReviewCommands(std::move(parts));
    review->AddMenuItem(window.assistMenu, window.recordsItem);
    review->AddDueLabel(window.window->statusBar());
    return review;
}

} // namespace vorel
