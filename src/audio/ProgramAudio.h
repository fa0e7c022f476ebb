#pragma once

namespace vorel {

class AudioStreamedInput;
class AudioOutputClass;

// The program-wide input and output that playback code uses. The shell
// creates them at start-up and registers them here; it clears the
// registration before destroying them.
class ProgramAudio {
public:
    static void Set(AudioStreamedInput* audioIn, AudioOutputClass* audioOut);
    static void Clear() { Set(nullptr, nullptr); }
    static AudioStreamedInput* AudioIn();
    static AudioOutputClass* AudioOut();
};

} // namespace vorel
