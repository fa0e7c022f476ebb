/*
 * Renders a lesson's leaf paragraphs as SRT, WebVTT or LRC text in a form that SubtitleReader
 * reads back. Write collects the sentences in tree order and takes each one's lines from
 * TextLines. It formats each time with Clock, escapes the text for WebVTT, and for LRC writes a
 * time tag on every line plus an end tag where one is needed. A sentence with no text at all is
 * skipped.
 */
#include "lesson/making/SubtitleWriter.h"

#include "foundation/TextCodec.h"
#include "lesson/InfoListClass1.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace vorel {

namespace {

// The sentences (the paragraphs without children) below node, in order.
void CollectSentences(const LinkNode* node, std::vector<const InfoRec1*>& out) {
    LinkTreeClass::WalkSubtree(node, [&out](const LinkNode* paragraph, int32_t depth) {
        // Depth 0 is node itself, so the root is never taken, even when it has no children.
        if (depth > 0 && !paragraph->FirstChild)
            if (const InfoRec1* record = InfoListClass1::Record(paragraph))
                out.push_back(record);
        return true;
    });
}

// One line of subtitle text: line breaks would end the cue.
std::string OneLine(const std::string& local) {
    // In LRC, a continuation line after a break would carry no time tag, and the reader rejects
    // such a line.
    std::string text = TextCodec::ToUtf8(local);
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// These are three of the entities that PlainText resolves, so a literal "<" in a sentence is not
// taken for a tag when read back.
std::string VttEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::vector<std::string> TextLines(const InfoRec1& record) {
    std::vector<std::string> lines;
    for (const std::string* field : {&record.ForeignText, &record.Translation})
        if (std::string line = OneLine(*field); !line.empty())
            lines.push_back(line);
    if (lines.empty())
        if (std::string line = OneLine(record.Description); !line.empty())
            lines.push_back(line);
    return lines;
}

// Built by appending: GCC 12 warns falsely on "[" + string + "]".
std::string LrcTag(int64_t ticks) {
    std::string tag(1, '[');
    tag.append(SubtitleWriter::Clock(ticks, SubtitleFormat::Lrc)).push_back(']');
    return tag;
}

} // namespace

// unit is the number of ticks in the last printed digit, and adding half a unit rounds to the
// nearest. 12,345,678 ticks give "00:00:01,235" for SRT and "00:01.23" for LRC. LRC minutes do not
// wrap at 60, so two hours show as "120:00.00", which ParseClock accepts as minutes of up to five
// digits.
std::string SubtitleWriter::Clock(int64_t ticks, SubtitleFormat format) {
    const bool lrc = format == SubtitleFormat::Lrc;
    const int64_t unit = lrc ? 100'000 : 10'000; // hundredths or milliseconds
    // Times before the start show as 0; huge ones must not overflow the rounding.
    const int64_t count =
        (std::clamp<int64_t>(ticks, 0, std::numeric_limits<int64_t>::max() - unit / 2) + unit / 2) /
        unit;
    const int64_t perSecond = lrc ? 100 : 1000;
    const int64_t fraction = count % perSecond;
    const int64_t seconds = count / perSecond;
    char text[48];
    if (lrc)
        std::snprintf(text, sizeof text, "%02lld:%02lld.%02lld",
                      static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60),
                      static_cast<long long>(fraction));
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%03lld",
                      static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60),
                      static_cast<long long>(seconds % 60),
                      format == SubtitleFormat::Srt ? ',' : '.', static_cast<long long>(fraction));
    return text;
}

std::string SubtitleWriter::Write(const InfoListClass1& paragraphs, SubtitleFormat format) {
    std::vector<const InfoRec1*> sentences;
    CollectSentences(paragraphs.Root(), sentences);
    std::string out = format == SubtitleFormat::WebVtt ? "WEBVTT\n\n" : "";
    int number = 0;
    for (size_t i = 0; i < sentences.size(); ++i) {
        const InfoRec1& record = *sentences[i];
        const std::vector<std::string> lines = TextLines(record);
        if (lines.empty())
            continue;
        if (format == SubtitleFormat::Lrc) {
            const std::string tag = LrcTag(record.StartPos);
            for (const std::string& line : lines)
                out += tag + line + "\n";
            // When the next sentence starts exactly at this end, its own tag closes this cue on
            // reading. Otherwise a time-only tag marks the end, and the reader uses it only as the
            // end of the cue before it.
            const bool nextStartsHere =
                i + 1 < sentences.size() && sentences[i + 1]->StartPos == record.EndPos;
            if (!nextStartsHere)
                out.append(LrcTag(record.EndPos)).append("\n");
            continue;
        }
        // number counts only the cues written, so skipped sentences leave no gap in the SRT
        // numbering.
        if (format == SubtitleFormat::Srt)
            out += std::to_string(++number) + "\n";
        out += Clock(record.StartPos, format) + " --> " + Clock(record.EndPos, format) + "\n";
        for (const std::string& line : lines)
            out += (format == SubtitleFormat::WebVtt ? VttEscaped(line) : line) + "\n";
        out += "\n";
    }
    return out;
}

} // namespace vorel
