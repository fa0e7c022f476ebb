#include "shell/qt/ReviewWiring.h"

#include "lesson/LessonDocument.h"
#include "lesson/qt/DirTreeCtrl.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "net/NetClass.h"
#include "review/qt/ReviewCommands.h"
#include "shell/qt/LearnCommandEvent.h"
#include "shell/qt/LearnForm.h"

#include <QMenu>
#include <QStatusBar>

namespace vorel {

ReviewCommands* MakeReviewCommands(LearnForm& form, NetClass& net, ObjectDBMSClass* dbms) {
    ReviewCommands::Parts parts;
    parts.Window = &form;
    parts.Database = dbms;
    parts.Lesson = &form.Lesson();
    parts.Catalog = &form.CatalogView().Logic();
    parts.Opening.StopAudio = [&form] { form.Playback().Stop(); };
    parts.Opening.OpenLocal = [&form](const std::string& path) { form.OpenLocalLesson(path); };
    parts.Opening.Post = [&form](ViewRequest request) {
        LearnCommandEvent::Post(&form, LearnForm::CommandFor(request));
    };
    parts.Opening.Focus = [&form](LinkNode* node) {
        form.LessonView().FocusParagraph(node);
        form.activateWindow();
        form.LessonView().setFocus();
    };
    parts.Opening.MayEdit = [&net](const std::string& id) { return net.CheckRights(id); };
    parts.Notice = [&form](const QString& text) { form.ShowNotice(text); };
    auto* review = new ReviewCommands(std::move(parts));
    review->AddMenuItem(form.AssistMenu(), form.RecordsItem());
    review->AddDueLabel(form.statusBar());
    return review;
}

} // namespace vorel
