#pragma once

#include "lesson/making/SubtitleCue.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vorel {

// Reads SRT, WebVTT and LRC files into cues in file order of their times.
// A cue's lines go to Foreign or Chinese by HanText. A damaged file raises
// an Exception naming the line: a cue without its "-->", a time that is not
// one, an end before its start, an LRC tag without "]" or text without a
// time tag.
class SubtitleReader {
public:
    // WEBVTT header: WebVTT; a first line starting with '[': LRC; else SRT.
    static SubtitleFormat DetectFormat(std::string_view utf8);
    // Decodes the file's bytes (ImportedText), detects the format, reads.
    static std::vector<SubtitleCue> ReadFile(std::string_view bytes);
    static std::vector<SubtitleCue> Read(std::string_view utf8, SubtitleFormat format);

    // "[h:]mm:ss[.,]f" with 1 to 3 fraction digits (tenths, hundredths or
    // milliseconds); minutes and seconds below 60 when hours are given.
    static std::optional<int64_t> ParseClock(std::string_view text);
};

} // namespace vorel
