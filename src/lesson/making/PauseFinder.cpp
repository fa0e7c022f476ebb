/*
 * Decides which 10-ms energy frames are quiet by a threshold drawn from the recording's own level
 * distribution, then reports runs of quiet frames long enough to be pauses. QuietLevel derives the
 * threshold from the 10th-percentile background and the 95th-percentile speech level. Both Find
 * overloads recompute it over the whole profile, so a sub-range is judged by the whole recording's
 * loudness.
 */
#include "lesson/making/PauseFinder.h"

#include "lesson/making/EnergyProfile.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace vorel {

namespace {

constexpr float kSpeechAboveBackgroundDb = 10.0f;
constexpr float kQuietShare = 0.3f;
constexpr float kMaxDepthDb = 45.0f;
// A recording whose level hardly varies is all sound above this, all
// silence below.
constexpr float kUniformSoundDb = -60.0f;

float Percentile(std::vector<float> values, double share) {
    // The index is share of the last position, rounded down: 101 values at 0.10 give index 10.
    // values is a copy, so nth_element's reordering stays local; callers pass only non-empty
    // vectors.
    const auto at = static_cast<size_t>(share * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

// The speech level, or none when nothing stands out of the background.
std::optional<float> SpeechLevel(const std::vector<float>& levels, float background) {
    std::vector<float> active;
    for (float level : levels)
        if (level > background + kSpeechAboveBackgroundDb)
            active.push_back(level);
    if (active.empty())
        return std::nullopt;
    return Percentile(std::move(active), 0.95);
}

} // namespace

float PauseFinder::QuietLevel(const EnergyProfile& profile) {
    const std::vector<float>& levels = profile.Levels();
    if (levels.empty())
        return EnergyProfile::kFloorDb;
    const float background = Percentile(levels, 0.10);
    const std::optional<float> speech = SpeechLevel(levels, background);
    if (!speech) // one level throughout: all sound or all silence
        return background > kUniformSoundDb ? EnergyProfile::kFloorDb - 1
                                            : std::numeric_limits<float>::max();
    // Example: background -70 and speech -20 give -55, since the 45-dB cap at -65 is lower; with
    // background -90 the share gives -69, so the cap -65 wins.
    return std::max(background + kQuietShare * (*speech - background), *speech - kMaxDepthDb);
}

std::vector<PauseSpan> PauseFinder::Find(const EnergyProfile& profile, int64_t minPauseMs) {
    return Find(profile, minPauseMs, 0, profile.Levels().size());
}

std::vector<PauseSpan> PauseFinder::Find(const EnergyProfile& profile, int64_t minPauseMs,
                                         size_t from, size_t end) {
    const std::vector<float>& levels = profile.Levels();
    end = std::min(end, levels.size());
    const float quiet = QuietLevel(profile);
    const auto minFrames = static_cast<size_t>(
        std::max<int64_t>((minPauseMs * EnergyProfile::kFramesPerSecond + 999) / 1000, 1));
    std::vector<PauseSpan> pauses;
    size_t first = from;
    // i == end acts as a loud frame, closing a run that reaches end. After each loud frame first
    // moves past it, so i - first is the length of the quiet run just ended.
    for (size_t i = from; i <= end; ++i) {
        if (i < end && levels[i] < quiet)
            continue;
        if (i - first >= minFrames)
            pauses.push_back({first, i});
        first = i + 1;
    }
    return pauses;
}

} // namespace vorel
