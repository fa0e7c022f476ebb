/*
 * Estimates where playback is inside a looping start–end span from a steady clock in 100 ns units,
 * because only the status, not a position, is known. Sample resets on Idle or on a new span, adds
 * tempo-scaled time only while Playing, and wraps the result into the span.
 */
#include "lesson/qt/PlayingPosition.h"

#include <chrono>

namespace vorel {

int64_t PlayingPosition::Sample(AudioStatus status, int64_t start, int64_t end, int64_t now,
                                int32_t tempoPercent) {
    if (status == AudioStatus::Idle) {
        running_ = false;
        return -1;
    }
    if (!running_ || start != start_ || end != end_) {
        running_ = true;
        start_ = start;
        end_ = end;
        played_ = 0;
        last_ = now;
    }
    // Example: 1,000,000 ticks elapsed at tempo 150 adds 1,500,000; while paused, last_ still
    // advances so the pause is never counted.
    if (status == AudioStatus::Playing)
        played_ += (now - last_) * tempoPercent / 100;
    last_ = now;
    const int64_t length = end_ - start_;
    // Example: start 100, end 200 and played 250 give 150; a span of zero or negative length is
    // not wrapped.
    return start_ + (length > 0 ? played_ % length : played_);
}

int64_t PlayingPosition::Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() /
           100;
}

} // namespace vorel
