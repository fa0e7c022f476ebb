#include "lesson/making/PauseSnap.h"

#include "lesson/making/EnergyProfile.h"
#include "lesson/making/PauseFinder.h"

#include <algorithm>

namespace vorel {

namespace {

// The first frame starting at or after ticks.
size_t FrameAtOrAfter(const EnergyProfile& profile, int64_t ticks) {
    size_t low = 0, high = profile.Frames();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (profile.Position(middle) < ticks)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace

std::optional<SentenceSpan> PauseSnap::Snap(const EnergyProfile& profile, int64_t start,
                                            int64_t end, int64_t marginMs) {
    if (end <= start)
        return std::nullopt;
    const std::vector<float>& levels = profile.Levels();
    const float quiet = PauseFinder::QuietLevel(profile);
    const size_t first = FrameAtOrAfter(profile, start);
    const size_t stop = std::min(FrameAtOrAfter(profile, end), levels.size());
    size_t sound = first;
    while (sound < stop && levels[sound] < quiet)
        ++sound;
    if (sound >= stop)
        return std::nullopt;
    size_t last = stop;
    while (levels[last - 1] < quiet)
        --last;
    const int64_t margin = std::max<int64_t>(marginMs, 0) * 10'000;
    return SentenceSpan{std::max(start, profile.Position(sound) - margin),
                        std::min(end, profile.Position(last) + margin)};
}

} // namespace vorel
