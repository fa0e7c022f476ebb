#pragma once

#include "lesson/making/EnergyProfile.h"

#include <cstdint>
#include <string>

namespace vorel {

class StreamClass;

// One pass of the lesson's own decoder over a recording, reduced to its
// energy profile as it goes.
class RecordingProfile {
public:
    struct Result {
        EnergyProfile Profile;
        int64_t Duration = 0; // as the decoder reports it, 100-ns units
    };

    // Raises "无法解码录音" when the stream holds no MP3 audio.
    static Result Decode(StreamClass& mp3);
    static Result DecodeFile(const std::string& path);
    // The recording's length without decoding it (the decoder's scan).
    static int64_t DurationOfFile(const std::string& path);
};

} // namespace vorel
