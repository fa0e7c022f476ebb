#pragma once

#include "lesson/making/CueLesson.h"

#include <optional>
#include <string>
#include <vector>

namespace vorel {

class LessonDocument;

// The subtitle file that often comes with a recording: same base name,
// same folder. When several are there, SRT wins over WebVTT, and WebVTT
// over LRC (SRT and WebVTT give each cue its end; LRC only its start).
struct SubtitleChoice {
    std::string Path;                 // the one used
    std::vector<std::string> Ignored; // the others, in the order above
};

class SubtitleCompanion {
public:
    static constexpr const char* kExtensions[] = {".srt", ".vtt", ".lrc"};

    // The subtitles beside audioPath (extension in either letter case);
    // none when there are none.
    static std::optional<SubtitleChoice> Beside(const std::string& audioPath);
    // For a lesson opened from chosenPath (an MP3 or *.info): the subtitles
    // beside its recording, unless a *.info with its paragraphs is there.
    static std::optional<SubtitleChoice> ForLocalLesson(const std::string& chosenPath);
    // The file's cues become the lesson's paragraphs (one section, one
    // sentence per cue) as one undoable step. A damaged file raises the
    // reader's error with its line number and the lesson stays as it was.
    static CueLessonReport Import(LessonDocument& lesson, const std::string& subtitlePath);
};

} // namespace vorel
