#include "dictation/qt/DictationCommands.h"

#include "dictation/DictationOpeningClass.h"
#include "dictation/qt/ListenViewForm.h"
#include "dictation/qt/ListenWriteForm.h"
#include "lesson/LessonViewPort.h"

#include <QPointer>

namespace vorel {

int StartDictation(QWidget* owner, LessonViewPort& lesson, LinkNode* start,
                   AudioStreamedInput& audioIn, AudioOutputClass& audioOut, ObjectDBMSClass& dbms,
                   const DictationSaved& saved) {
    if (!start)
        return QDialog::Rejected;
    DictationOpeningClass opening(lesson, audioIn, audioOut);
    ListenWriteForm form(owner, lesson.Paragraphs(), start, lesson.LessonTitle(), audioIn, audioOut,
                         dbms);
    // An OnDone that arrives once the window is closed (or gone) belongs to
    // the main window, whether the dialog's loop has ended yet or not.
    audioOut.OnDone = [window = QPointer<ListenWriteForm>(&form),
                       main = opening.SavedOnDone()](AudioOutputClass& output) {
        if (window && window->isVisible())
            window->PlayDone();
        else if (main)
            main(output);
    };
    const int result = form.exec();
    opening.Restore();
    if (result == QDialog::Accepted) {
        if (saved)
            saved(form.Session().Answered());
        // The score and the marked answer, not only later in the records.
        ListenViewForm view(owner, dbms);
        view.ShowSavedResult();
        view.exec();
    }
    return result;
}

int ShowDictationRecords(QWidget* owner, ObjectDBMSClass& dbms) {
    ListenViewForm form(owner, dbms);
    return form.exec();
}

} // namespace vorel
