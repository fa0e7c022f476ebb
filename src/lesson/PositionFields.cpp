/*
 * Converts between 100-ns positions and the editor's minute, second and millisecond fields. Split
 * floors to whole milliseconds, and Join clamps its inputs before multiplying.
 */
#include "lesson/PositionFields.h"

#include <algorithm>

namespace vorel {

PositionParts PositionFields::Split(int64_t value) {
    const int64_t ms = std::max<int64_t>(value, 0) / kTicksPerMillisecond;
    // E.g. 754,567,890 ticks is 75,456 ms, which is 1 minute, 15 seconds and 456 ms.
    return {ms / 60'000, (ms / 1'000) % 60, ms % 1'000};
}

int64_t PositionFields::Join(int64_t minutes, int64_t seconds, int64_t milliseconds) {
    minutes = std::clamp<int64_t>(minutes, 0, kMaxMinutes);
    seconds = std::max<int64_t>(seconds, 0);
    milliseconds = std::max<int64_t>(milliseconds, 0);
    return ((minutes * 60 + seconds) * 1'000 + milliseconds) * kTicksPerMillisecond;
}

} // namespace vorel
