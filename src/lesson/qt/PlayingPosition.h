#pragma once

#include "audio/AudioOutputClass.h"

#include <cstdint>

namespace vorel {

// Where the output is in the range it plays, told by a clock: sampled now
// and then with the output's state and range, it counts the time spent
// playing since the range began (pauses stop the count, passes repeat the
// range) at the tempo it is told. An estimate for drawing: the silence
// after a pass and a ladder's changing tempos are not followed.
class PlayingPosition {
public:
    // now: any steady clock in 100-ns units; tempoPercent: 100 plays as
    // recorded. Returns the position, or -1 when nothing plays.
    int64_t Sample(AudioStatus status, int64_t start, int64_t end, int64_t now,
                   int32_t tempoPercent = 100);
    // The next sample begins a new run even with the same range.
    void Restart() { running_ = false; }
    // The steady clock in 100-ns units.
    static int64_t Now();

private:
    bool running_ = false;
    int64_t start_ = 0;
    int64_t end_ = 0;
    int64_t played_ = 0;
    int64_t last_ = 0;
};

} // namespace vorel
