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
    // An OnDone already on its way when the window goes finds no window.
    audioOut.OnDone = [window = QPointer<ListenWriteForm>(&form)](AudioOutputClass&) {
        if (window)
            window->PlayDone();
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
