#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vorel {

// Interleaved 16-bit PCM with its format.
struct PcmClip {
    int Rate = 0;
    int Channels = 0;
    std::vector<int16_t> Samples;

    int64_t Frames() const {
        return Channels > 0 ? static_cast<int64_t>(Samples.size()) / Channels : 0;
    }
    double Seconds() const { return Rate > 0 ? static_cast<double>(Frames()) / Rate : 0.0; }

    // The channels averaged into one.
    std::vector<int16_t> Mono() const;
    // The clip in another format: channels copied or averaged, the rate
    // changed by linear interpolation (speech needs no better).
    PcmClip ConvertedTo(int rate, int channels) const;
};

} // namespace vorel
