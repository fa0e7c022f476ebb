#pragma once

#include "lesson/making/SubtitleCue.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vorel {

class InfoListClass1;

// What turning cues into sentences changed, for the caller to tell.
struct CueLessonReport {
    int Sentences = 0;
    int DroppedPastEnd = 0; // cues starting at or after the recording's end
    int ClippedAtEnd = 0;   // a last cue ending after the recording's end
    int Overlaps = 0;       // cues cut where the next one starts
    int Merged = 0;         // cues starting with the one before, joined to it
};

// Cues to a lesson: one section from the first cue's start to the last one's
// end holding one sentence per cue, numbered 1, 2, ... Sentences tile the
// section as the lesson requires: each ends where the next begins, so the
// silence between two cues stays with the one before (subtitle starts are
// where speech starts), and an overlapping cue is cut at the next start.
class CueLesson {
public:
    // duration: the recording's length in 100 ns (0: unknown, nothing is
    // dropped). title: the section's description (local text). The tree is
    // emptied first. Raises when no cue lies within the recording.
    static CueLessonReport Build(std::vector<SubtitleCue> cues, int64_t duration,
                                 std::string_view title, InfoListClass1& paragraphs);
};

} // namespace vorel
