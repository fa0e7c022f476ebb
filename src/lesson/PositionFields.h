#pragma once

#include <cstdint>

namespace vorel {

// A position in 100-ns units as the editor shows it.
struct PositionParts {
    int64_t Minutes = 0;
    int64_t Seconds = 0;
    int64_t Milliseconds = 0;

    bool operator==(const PositionParts&) const = default;
};

// The paragraph editor's conversions between positions and its minute,
// second and millisecond edits, in 64 bits throughout.
class PositionFields {
public:
    static constexpr int64_t kTicksPerMillisecond = 10'000;
    // More than a day of audio; keeps every join far inside 64 bits.
    static constexpr int64_t kMaxMinutes = 99'999;

    // Whole milliseconds of value split up; a negative value shows as 0.
    static PositionParts Split(int64_t value);
    // ((minutes x 60 + seconds) x 1,000 + milliseconds) x 10,000; parts
    // below 0 count as 0 and minutes are bounded by kMaxMinutes.
    static int64_t Join(int64_t minutes, int64_t seconds, int64_t milliseconds);
};

} // namespace vorel
