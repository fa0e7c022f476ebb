/*
 * Keeps the registered input and output in atomic pointers that any thread can read without a
 * lock; both read null before Set and after Clear.
 */
#include "audio/ProgramAudio.h"

#include <atomic>

namespace vorel {

namespace {

std::atomic<AudioStreamedInput*> gAudioIn{nullptr};
std::atomic<AudioOutputClass*> gAudioOut{nullptr};

} // namespace

void ProgramAudio::Set(AudioStreamedInput* audioIn, AudioOutputClass* audioOut) {
    gAudioIn = audioIn;
    gAudioOut = audioOut;
}

AudioStreamedInput* ProgramAudio::AudioIn() {
    return gAudioIn;
}

AudioOutputClass* ProgramAudio::AudioOut() {
    return gAudioOut;
}

} // namespace vorel
