/*
 * Converts a decoder's frame counts to 100-ns ticks and back at the format's sample rate, using
 * 128-bit arithmetic; a rate of 0 or less gives 0.
 */
#include "media/Decoder.h"

#include <algorithm>
#include <limits>

namespace vorel {

int64_t Decoder::Duration() const {
    const int rate = Format().SampleRate;
    if (rate <= 0)
        return 0;
    const __int128 ticks = static_cast<__int128>(LengthFrames()) * kTicksPerSecond;
    // Rounded up: one frame at 44,100 Hz is 226.8 ticks, so the result is 227.
    return static_cast<int64_t>((ticks + rate - 1) / rate);
}

int64_t Decoder::TicksToFrames(int64_t ticks) const {
    const int rate = Format().SampleRate;
    if (ticks <= 0 || rate <= 0)
        return 0;
    const __int128 frames = static_cast<__int128>(ticks) * rate / kTicksPerSecond;
    return static_cast<int64_t>(std::min<__int128>(frames, std::numeric_limits<int64_t>::max()));
}

} // namespace vorel
