/*
 * The constructor records whether the foreign-text column was shown, the input's loop count and
 * the output's OnDone, and then hides that column. Restore puts all three back and runs at most
 * once, whether it is called directly or from the destructor.
 */
#include "dictation/DictationOpeningClass.h"

#include "audio/AudioStreamedInput.h"
#include "lesson/LessonViewPort.h"

namespace vorel {

DictationOpeningClass::DictationOpeningClass(LessonViewPort& lesson, AudioStreamedInput& audioIn,
                                             AudioOutputClass& audioOut)
    : lesson_(lesson), audioIn_(audioIn), audioOut_(audioOut),
      foreignTextShown_((lesson.ColumnFlags() & kForeignTextColumn) != 0),
      loopCount_(audioIn.LoopCount()), onDone_(audioOut.OnDone) {
    // Clears only the foreign-text bit; other column flags stay as they were.
    lesson_.SetColumnFlags(lesson_.ColumnFlags() & ~kForeignTextColumn);
}

DictationOpeningClass::~DictationOpeningClass() {
    Restore();
}

void DictationOpeningClass::Restore() {
    if (restored_)
        return;
    // Set before restoring, so the destructor does nothing after an explicit Restore.
    restored_ = true;
    PracticeSettings practice = audioIn_.Practice();
    practice.LoopCount = loopCount_;
    audioIn_.SetPractice(practice);
    audioOut_.OnDone = onDone_;
    if (foreignTextShown_)
        lesson_.SetColumnFlags(lesson_.ColumnFlags() | kForeignTextColumn);
}

} // namespace vorel
