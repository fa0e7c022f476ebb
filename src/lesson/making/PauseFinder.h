#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorel {

class EnergyProfile;

// A stretch of the recording without speech, in 10-ms frames of its profile.
struct PauseSpan {
    size_t First = 0; // first quiet frame
    size_t End = 0;   // one past the last
};

// Finds pauses by short-time energy against the recording's own loudness, so
// that a quiet and a loud recording of the same speech give the same pauses.
class PauseFinder {
public:
    static constexpr int64_t kDefaultMinPauseMs = 300;

    // Level below which a frame is quiet: 30 % of the way from the
    // recording's background (10th percentile of its frames) up to its
    // speech (95th percentile of the frames clearly above that background),
    // and never more than 45 dB below the speech. Digital silence and noise
    // floors alike stay below it.
    static float QuietLevel(const EnergyProfile& profile);
    // Runs of quiet frames lasting at least minPauseMs, in order; a pause
    // may touch the start or the end. A recording without speech is one
    // pause.
    static std::vector<PauseSpan> Find(const EnergyProfile& profile,
                                       int64_t minPauseMs = kDefaultMinPauseMs);
    // The same within frames [first, end), measured against the whole
    // recording's loudness; pauses may touch first and end.
    static std::vector<PauseSpan> Find(const EnergyProfile& profile, int64_t minPauseMs,
                                       size_t first, size_t end);
};

} // namespace vorel
