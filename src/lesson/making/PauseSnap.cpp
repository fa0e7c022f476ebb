/*
 * Trims a sentence's range to the frames at or above the recording's quiet level by scanning
 * inward from both ends, then widens the result by a margin clipped to the original range.
 */
#include "lesson/making/PauseSnap.h"

#include "lesson/making/EnergyProfile.h"
#include "lesson/making/PauseFinder.h"

#include <algorithm>

namespace vorel {

std::optional<SentenceSpan> PauseSnap::Snap(const EnergyProfile& profile, int64_t start,
                                            int64_t end, int64_t marginMs) {
    if (end <= start)
        return std::nullopt;
    const std::vector<float>& levels = profile.Levels();
    const float quiet = PauseFinder::QuietLevel(profile);
    const size_t first = profile.FrameAtOrAfter(start);
    const size_t stop = std::min(profile.FrameAtOrAfter(end), levels.size());
    size_t sound = first;
    while (sound < stop && levels[sound] < quiet)
        ++sound;
    if (sound >= stop)
        return std::nullopt;
    size_t last = stop;
    // This cannot run below first: the forward scan already found a sound frame before stop.
    while (levels[last - 1] < quiet)
        --last;
    // Converts ms to 100-ns units, so 100 ms becomes 1,000,000; a negative margin counts as 0.
    const int64_t margin = std::max<int64_t>(marginMs, 0) * 10'000;
    return SentenceSpan{std::max(start, profile.Position(sound) - margin),
                        std::min(end, profile.Position(last) + margin)};
}

} // namespace vorel
