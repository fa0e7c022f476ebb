#pragma once

#include "lesson/making/PauseFinder.h"
#include "lesson/making/SubtitleCue.h"
#include "lesson/making/TranscriptText.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vorel {

class EnergyProfile;

struct AlignOptions {
    int64_t MinPauseMs = PauseFinder::kDefaultMinPauseMs;
    // Silence kept before the first and after the last sentence.
    int64_t MarginMs = 200;
};

struct AlignResult {
    std::vector<SubtitleCue> Cues;
    // True when the speech had one piece per sentence and they were paired
    // in order; false when text lengths were matched to speech lengths.
    bool InOrder = false;
    int Pieces = 0; // speech between pauses that was found
};

// Pairs a transcript's sentences with the speech of a recording. When the
// pauses cut the speech into as many pieces as there are sentences, they
// go in order. Otherwise every sentence is given the stretch of speech
// whose length best matches its text's share of the whole, choosing among
// the pauses (a pause inside a sentence is passed over, the longer the
// pause the dearer) and the quiet dips inside speech (where two sentences
// were spoken without a pause), so that one missing or extra pause costs
// one boundary and not every one after it.
class TranscriptAligner {
public:
    // Sentences over [start, end) of the profile (100-ns units). Cues tile
    // the speech: each boundary lies in its pause or dip, the first starts
    // and the last ends MarginMs from the speech (within the range). Raises
    // when there are no sentences, no speech in the range, or far more
    // sentences than the speech has places to cut.
    static AlignResult Align(const EnergyProfile& profile, int64_t start, int64_t end,
                             std::span<const TranscriptSentence> sentences,
                             const AlignOptions& options = {});
    // How long a text takes to say, in letters: a word's letters, three for
    // a digit, two for a Han, kana or hangul syllable. A speaker's name
    // before a colon ("Tom: ...") is not said.
    static double SpokenLength(std::string_view utf8);
};

} // namespace vorel
