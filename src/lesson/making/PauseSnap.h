#pragma once

#include "lesson/making/SentenceSplitter.h"

#include <cstdint>
#include <optional>

namespace vorel {

class EnergyProfile;

// "贴合停顿" without a window: the bounds of the speech a sentence contains,
// with a little of the silence around it kept. The lesson document applies
// the result with its contiguity rules (neighbours follow).
class PauseSnap {
public:
    static constexpr int64_t kDefaultMarginMs = 100;

    // Bounds within [start, end) (100-ns units) from the first to the last
    // 10 ms of sound there, widened by marginMs but never beyond start and
    // end; none when the stretch holds no sound.
    static std::optional<SentenceSpan> Snap(const EnergyProfile& profile, int64_t start,
                                            int64_t end, int64_t marginMs = kDefaultMarginMs);
};

} // namespace vorel
