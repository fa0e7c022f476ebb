/*
 * Decides whether the main window may close and saves what the learner has changed. closeEvent
 * accepts at once when closing for an update and otherwise asks MayClose. MayClose asks the
 * learner only when the catalog or the lesson has changes. A save choice runs SaveAll, which
 * uploads a modified catalog, then saves the lesson and shows a notice. Exceptions from saving
 * become an error message and keep the window open.
 */
#include "shell/qt/LearnForm.h"

#include "foundation/Exception.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "lesson/LessonDocument.h"
#include "lesson/UnsavedChanges.h"
#include "lesson/qt/DirTreeCtrl.h"
#include "net/NetFailureText.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>

#include <exception>

namespace vorel {

// Saving and closing: the questions before the window or the program goes.

bool LearnForm::CatalogModified() const {
    return catalogView_->CatalogModified();
}

void LearnForm::SaveCatalog() {
    catalogView_->UploadCatalog();
}

bool LearnForm::LessonModified() const {
    return Lesson().InfoModified() || Lesson().AudioModified();
}

bool LearnForm::HasUnsavedChanges() const {
    return CatalogModified() || LessonModified();
}

QString LearnForm::ChooseLocalLessonFolder() {
    return QFileDialog::getExistingDirectory(this, QStringLiteral("另存为本地课程：选择文件夹"));
}

void LearnForm::SaveAsLocalLesson() {
    if (!Lesson().HasAudio()) {
        ShowInfo(Local("音频文件未设置"));
        return;
    }
    // Playback stops before the folder is chosen and the lesson is written.
    playback_.Stop();
    if (Lesson().ChooseFolderAndSaveAsLocal())
        AfterLessonSaved();
}

bool LearnForm::SaveAll() {
    // Taken before saving, so the notice afterwards reports whether the lesson had changes when
    // the save began.
    const bool lessonChanged = LessonModified();
    if (CatalogModified())
        SaveCatalog();
    // A false result ends here with no notice, and through MayClose it keeps the window open.
    if (!Lesson().SaveLesson())
        return false;
    AfterLessonSaved();
    if (lessonChanged && Lesson().IsLocalLesson())
        ShowNotice(QStringLiteral("本地课程已保存"));
    else if (lessonChanged)
        ShowNotice(QStringLiteral("课程已保存到服务器"));
    return true;
}

void LearnForm::AfterLessonSaved() {
    // Saved as a local lesson, it is saved to its own file from now on.
    if (Lesson().IsLocalLesson())
        saveButton_->setVisible(true);
}

bool LearnForm::MayClose() {
    if (!HasUnsavedChanges())
        return true;
    // The flag is true when the lesson may be saved where it is, or when only the catalog changed.
    switch (UnsavedChanges::AskBeforeExit(Lesson().MaySaveInPlace() || !LessonModified())) {
    // Both save choices go through SaveAll alike.
    case UnsavedChoice::Save:
    case UnsavedChoice::SaveAsLocal:
        try {
            return SaveAll();
        } catch (const Exception& failure) {
            ShowError(NetFailureText::ForLearner(failure));
            return false;
        } catch (const std::exception& failure) {
            ShowError(failure.what());
            return false;
        }
    case UnsavedChoice::Discard:
        return true;
    case UnsavedChoice::Keep:
        break;
    }
    return false;
}

void LearnForm::closeEvent(QCloseEvent* event) {
    // closingForUpdate_ skips the questions, so the loop can end for an update.
    if (closingForUpdate_ || MayClose())
        event->accept();
    else
        event->ignore();
}

} // namespace vorel
