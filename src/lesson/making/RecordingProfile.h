#pragma once

#include "lesson/making/EnergyProfile.h"
#include "lesson/making/WaveformPeaks.h"

#include <atomic>
#include <optional>

#include <cstdint>
#include <string>

namespace vorel {

class StreamClass;

// One pass of the lesson's own decoder over a recording, reduced to its
// energy profile and its waveform peaks as it goes.
class RecordingProfile {
public:
    struct Result {
        EnergyProfile Profile;
        WaveformPeaks Peaks;
        int64_t Duration = 0; // as the decoder reports it, 100-ns units
    };

    // Decode, given up (none) as soon as cancel is seen set between blocks.
    static std::optional<Result> Analyse(StreamClass& mp3, const std::atomic<bool>& cancel);

    // Raises "无法解码录音" when the stream holds no MP3 audio.
    static Result Decode(StreamClass& mp3);
    static Result DecodeFile(const std::string& path);
    // The recording's length without decoding it (the decoder's scan).
    static int64_t DurationOfFile(const std::string& path);
};

} // namespace vorel
