#pragma once

#include "lesson/making/SubtitleCue.h"

#include <string>

namespace vorel {

class InfoListClass1;

// A lesson's sentences (its paragraphs without children, in order) as a
// UTF-8 subtitle file: the foreign text and, on its own line, the
// translation; a sentence without either shows its description. LRC gives
// the translation the same time tag and marks where a sentence ends when
// the next does not start there, so that reading it back gives the lesson.
class SubtitleWriter {
public:
    static std::string Write(const InfoListClass1& paragraphs, SubtitleFormat format);
    // hh:mm:ss,mmm (SRT), hh:mm:ss.mmm (WebVTT), mm:ss.xx (LRC), rounded.
    static std::string Clock(int64_t ticks, SubtitleFormat format);
};

} // namespace vorel
