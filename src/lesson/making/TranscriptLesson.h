#pragma once

#include "lesson/making/SubtitleCue.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace vorel {

class InfoListClass1;
struct LinkNode;

// Puts aligned transcript sentences into a lesson: under a paragraph, whose
// children they replace, or as the whole lesson of a recording.
class TranscriptLesson {
public:
    // The stretch of the recording a transcript goes to: the paragraph's
    // bounds, or the whole recording for none. Raises when it is empty.
    static std::pair<int64_t, int64_t> Range(const LinkNode* paragraph, int64_t duration);
    // paragraph null: the lesson becomes one section (the title) of one
    // sentence per cue (CueLesson). Otherwise the paragraph's children are
    // replaced by one sentence per cue, numbered 1, 2, ..., tiling the
    // paragraph: the first starts with it, the last ends with it. Texts
    // arrive in UTF-8 and are stored as the lesson's text. Returns the
    // first new sentence.
    static LinkNode* Fill(InfoListClass1& paragraphs, LinkNode* paragraph,
                          const std::vector<SubtitleCue>& cues, int64_t duration,
                          std::string_view title);
};

} // namespace vorel
