#pragma once

#include "speaking/PcmClip.h"

#include <cstdint>
#include <span>

namespace vorel {

// The original of a sentence as PCM: the lesson's MP3 bytes decoded over
// [start, end) (100 ns units) exactly as the lesson's playback decodes them.
class SentenceAudio {
public:
    // Longest stretch taken: a take is of one sentence, not of a section.
    static constexpr int64_t kMaxTicks = 120 * 10'000'000LL;

    // Raises Exception when the bytes do not decode or the range is longer
    // than maxTicks.
    static PcmClip Decode(std::span<const uint8_t> mp3, int64_t start, int64_t end,
                          int64_t maxTicks = kMaxTicks);
};

} // namespace vorel
