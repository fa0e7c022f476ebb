#pragma once

#include "speaking/PcmClip.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vorel {

// Finds how long a sound takes from the output to the microphone: a short
// click is played and looked for in what the microphone heard. Measuring the
// whole path once beats adding up the latencies the devices report, which
// miss the buffering of the drivers and the converters between them.
class LatencyProbe {
public:
    // Silence before the click, so the output's start-up is not in its way.
    static constexpr int kLeadMs = 100;
    // Longest latency looked for.
    static constexpr int kMaxLatencyMs = 900;

    // The click in the output's format.
    static PcmClip Click(int rate, int channels);
    // Frames of the click's start after the clip's start.
    static int64_t ClickOffset(int rate);
    // Frames heard from the output's start on to listen to.
    static int64_t ListenFrames(int rate);
    // The latency in frames: where the click starts in heard (mono, from the
    // output's start on) minus ClickOffset; none when no clear click is heard.
    static std::optional<int64_t> Find(std::span<const int16_t> heard, int rate);
};

} // namespace vorel
