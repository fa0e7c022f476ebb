#pragma once

#include <cstdint>
#include <string>

namespace vorel {

enum class SubtitleFormat { Srt, WebVtt, Lrc };

// One cue of a subtitle file: times in 100-ns units like the lesson's
// positions, texts in UTF-8. End is kOpenEnd when the file gives none (LRC):
// the cue lasts until the next one.
struct SubtitleCue {
    static constexpr int64_t kOpenEnd = -1;

    int64_t Start = 0;
    int64_t End = kOpenEnd;
    std::string Foreign;
    std::string Chinese;
    int Line = 0; // where the cue starts in its file, from 1
};

} // namespace vorel
