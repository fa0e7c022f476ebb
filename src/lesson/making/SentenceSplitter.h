#pragma once

#include "lesson/making/PauseFinder.h"

#include <cstdint>
#include <vector>

namespace vorel {

class EnergyProfile;

struct SplitOptions {
    int64_t MinPauseMs = PauseFinder::kDefaultMinPauseMs;
    // Longer speech is split at its deepest pause, however short.
    int64_t MaxSentenceMs = 15'000;
    // Shorter speech (a breath, a click) joins the neighbour it is closer to.
    int64_t MinSpeechMs = 250;
    // Silence kept before the first and after the last sentence.
    int64_t MarginMs = 200;
};

// A sentence's bounds in 100-ns units.
struct SentenceSpan {
    int64_t Start = 0;
    int64_t End = 0;
};

// Automatic sentences: the speech between pauses, tiling the recording's
// speech without gaps; each boundary lies in the middle of its pause.
class SentenceSplitter {
public:
    static std::vector<SentenceSpan> Split(const EnergyProfile& profile,
                                           const SplitOptions& options = {});
    // The sentences of [start, end) (100-ns units) of the recording, with
    // pauses measured against the whole recording's loudness. They tile the
    // range: the first starts at start, the last ends at end. None when the
    // range holds no speech.
    static std::vector<SentenceSpan> SplitRange(const EnergyProfile& profile, int64_t start,
                                                int64_t end, const SplitOptions& options = {});
};

} // namespace vorel
