#pragma once

#include "audio/AudioOutputClass.h"

#include <cstdint>

namespace vorel {

class AudioStreamedInput;
class LessonViewPort;

// The lesson view's side of a dictation, held while the dictation window is
// open: the foreign-text column hidden, and the input's loop count and the
// output's OnDone remembered. Restore (or destruction, on every path) puts
// all three back; the window's own OnDone is gone before the window is.
class DictationOpeningClass {
public:
    static constexpr uint32_t kForeignTextColumn = 1;

    DictationOpeningClass(LessonViewPort& lesson, AudioStreamedInput& audioIn,
                          AudioOutputClass& audioOut);
    ~DictationOpeningClass();
    DictationOpeningClass(const DictationOpeningClass&) = delete;
    DictationOpeningClass& operator=(const DictationOpeningClass&) = delete;

    void Restore();
    // The OnDone the window found, that Restore puts back.
    const AudioOutputClass::Handler& SavedOnDone() const { return onDone_; }

private:
    LessonViewPort& lesson_;
    AudioStreamedInput& audioIn_;
    AudioOutputClass& audioOut_;
    bool foreignTextShown_;
    int32_t loopCount_;
    AudioOutputClass::Handler onDone_;
    bool restored_ = false;
};

} // namespace vorel
