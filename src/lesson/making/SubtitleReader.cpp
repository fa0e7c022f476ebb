/*
 * Turns the decoded text of an SRT, WebVTT or LRC file into SubtitleCue values. ReadFile decodes
 * the bytes and DetectFormat picks the format. Read then splits the text into lines and hands them
 * to ReadBlocks for SRT and WebVTT, or to ReadLrc for LRC. Every text line goes through AddText
 * and PlainText, and every time through ParseClock. Each error goes through Fail, which names the
 * line.
 */
#include "lesson/making/SubtitleReader.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "foundation/TextParsing.h"
#include "lesson/making/HanText.h"
#include "lesson/making/ImportedText.h"

#include <algorithm>
#include <string>

namespace vorel {

namespace {

using Lines = std::vector<std::string_view>;

// Lesson times count 100-ns ticks: 10,000 per millisecond and 10,000,000 per second.
constexpr int64_t kTicksPerMs = 10'000;
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr std::string_view kArrow = "-->";

// lineIndex counts from 0 and the message shows it from 1, so Fail(0, ...) reports the first line.
[[noreturn]] void Fail(size_t lineIndex, std::string_view what) {
    throw Exception(
        Local("字幕文件第" + std::to_string(lineIndex + 1) + "行：" + std::string(what)));
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Gives none for an empty, non-digit or too-long string. Capping the digits keeps the value far
// inside int64_t; nine digits stay below 10^9.
std::optional<int64_t> Number(std::string_view digits, size_t maxDigits) {
    if (!AllDigits(digits) || digits.size() > maxDigits)
        return std::nullopt;
    int64_t value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// Drops markup the practice columns cannot show: <i>, <v Name>, <00:01.000>,
// {\an8}; and resolves the WebVTT escapes.
std::string PlainText(std::string_view line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A '<' always opens a tag, but a '{' does so only when a backslash follows. An opener
        // without its closer is kept as text, so "a < b" survives.
        const char close = c == '<'                                                   ? '>'
                           : (c == '{' && i + 1 < line.size() && line[i + 1] == '\\') ? '}'
                                                                                      : '\0';
        if (close) {
            const size_t end = line.find(close, i);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        out += c;
    }
    // &amp; is resolved last and each search resumes after the inserted text, so "&amp;lt;"
    // becomes the literal "&lt;" rather than "<".
    static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "},
        {"&lrm;", ""}, {"&rlm;", ""}, {"&amp;", "&"}};
    for (const auto& [entity, text] : kEntities)
        for (size_t at = out.find(entity); at != std::string::npos;
             at = out.find(entity, at + text.size()))
            out.replace(at, entity.size(), text);
    return std::string(Trim(out));
}

void AddText(SubtitleCue& cue, std::string_view line) {
    const std::string text = PlainText(line);
    if (text.empty())
        return;
    // Chinese lines are joined with no separator and foreign lines with one space, so "Hello" and
    // "world" give "Hello world".
    if (HanText::IsMostlyChinese(text)) {
        cue.Chinese += text;
    } else {
        if (!cue.Foreign.empty())
            cue.Foreign += ' ';
        cue.Foreign += text;
    }
}

int64_t Clock(std::string_view text, size_t lineIndex) {
    const std::optional<int64_t> ticks = SubtitleReader::ParseClock(text);
    if (!ticks)
        Fail(lineIndex, "时间“" + std::string(text) + "”无效");
    return *ticks;
}

// "start --> end [settings]".
SubtitleCue Timing(std::string_view line, size_t lineIndex) {
    const size_t arrow = line.find(kArrow);
    std::string_view right = Trim(line.substr(arrow + kArrow.size()));
    // Anything after the end time's first space or tab is a cue setting and is dropped. For
    // example, "00:01.000 --> 00:02.500 align:start" ends at 2.5 s.
    right = right.substr(0, right.find_first_of(" \t"));
    SubtitleCue cue;
    cue.Start = Clock(Trim(line.substr(0, arrow)), lineIndex);
    cue.End = Clock(right, lineIndex);
    // Line records the timing line, not the identifier line above it.
    cue.Line = static_cast<int>(lineIndex + 1);
    if (cue.End < cue.Start)
        Fail(lineIndex, "结束时间早于开始时间");
    return cue;
}

bool HasArrow(std::string_view line) {
    return line.find(kArrow) != std::string_view::npos;
}

// A block that starts this way is skipped up to the next blank line.
bool SkippedVttBlock(std::string_view first) {
    return first.starts_with("NOTE") || first.starts_with("STYLE") || first.starts_with("REGION");
}

// SRT and WebVTT share their blocks: an optional identifier, the timing line,
// the text up to a blank line.
std::vector<SubtitleCue> ReadBlocks(const Lines& lines, size_t first, bool webVtt) {
    std::vector<SubtitleCue> cues;
    size_t i = first;
    while (i < lines.size()) {
        if (Trim(lines[i]).empty()) {
            ++i;
            continue;
        }
        if (webVtt && SkippedVttBlock(lines[i])) {
            while (i < lines.size() && !Trim(lines[i]).empty())
                ++i;
            continue;
        }
        size_t timing = i;
        // A line without an arrow is taken as an identifier, and the arrow must then be on the
        // very next line. The error names that next line when it has text, otherwise the
        // identifier's line.
        if (!HasArrow(lines[i])) {
            timing = i + 1;
            if (timing >= lines.size() || Trim(lines[timing]).empty() || !HasArrow(lines[timing]))
                Fail(timing < lines.size() && !Trim(lines[timing]).empty() ? timing : i,
                     "缺少时间箭头“-->”");
        }
        SubtitleCue cue = Timing(lines[timing], timing);
        i = timing + 1;
        Lines text;
        while (i < lines.size() && !Trim(lines[i]).empty()) {
            // A missing blank line: the next cue's identifier and timing follow.
            if (HasArrow(lines[i])) {
                // A digits-only line just before the arrow is the next cue's number, not text. i
                // stays on the arrow line, so the next pass reads that line as the next cue's
                // timing.
                if (!text.empty() && AllDigits(Trim(text.back())))
                    text.pop_back();
                break;
            }
            text.push_back(lines[i++]);
        }
        for (std::string_view line : text)
            AddText(cue, line);
        cues.push_back(std::move(cue));
    }
    return cues;
}

std::vector<SubtitleCue> ReadVtt(const Lines& lines) {
    // The header must be the very first line; the blocks start on the line after it.
    if (lines.empty() || !lines.front().starts_with("WEBVTT"))
        Fail(0, "缺少“WEBVTT”开头");
    return ReadBlocks(lines, 1, true);
}

struct LrcEntry {
    int64_t Time = 0;
    std::string_view Text;
    size_t Line = 0;
};

int64_t Offset(std::string_view value, size_t lineIndex) {
    value = Trim(value);
    const bool negative = value.starts_with('-');
    if (negative || value.starts_with('+'))
        value.remove_prefix(1);
    const std::optional<int64_t> ms = Number(value, 9);
    if (!ms)
        Fail(lineIndex, "偏移“" + std::string(value) + "”无效");
    // The offset is signed milliseconds of at most nine digits, so "-250" gives -2,500,000 ticks.
    return (negative ? -*ms : *ms) * kTicksPerMs;
}

std::vector<SubtitleCue> ReadLrc(const Lines& lines) {
    std::vector<LrcEntry> entries;
    int64_t offset = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = Trim(lines[i]);
        if (line.empty())
            continue;
        // One line may carry several time tags, and each gives the same text its own entry:
        // "[00:01.00][00:30.00]Hi" places "Hi" at 1 s and at 30 s. A key:value tag is read only
        // when its key is offset; other such tags are ignored.
        std::vector<int64_t> times;
        bool tagged = false;
        while (line.starts_with('[')) {
            const size_t close = line.find(']');
            if (close == std::string_view::npos)
                Fail(i, "标签缺少“]”");
            const std::string_view tag = line.substr(1, close - 1);
            line = Trim(line.substr(close + 1));
            tagged = true;
            if (!tag.empty() && tag.front() >= '0' && tag.front() <= '9') {
                times.push_back(Clock(tag, i));
            } else if (const size_t colon = tag.find(':'); colon != std::string_view::npos) {
                std::string key(Trim(tag.substr(0, colon)));
                std::transform(key.begin(), key.end(), key.begin(), [](char c) {
                    // Only ASCII capitals are folded, so "OFFSET" and "Offset" both match.
                    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
                });
                if (key == "offset")
                    offset = Offset(tag.substr(colon + 1), i);
            }
        }
        // A line whose tags are all metadata gives no entry yet passes; a line not starting with
        // '[' fails.
        if (!tagged)
            Fail(i, "缺少时间标签");
        for (int64_t time : times)
            entries.push_back({time, line, i});
    }
    // A positive offset shows the lines earlier.
    for (LrcEntry& entry : entries)
        entry.Time = std::max<int64_t>(entry.Time - offset, 0);
    // Example: an offset of 500 moves [00:01.00] to 0.5 s, and earlier times stay at 0. The sort
    // is stable, so entries with equal times keep their file order and several foreign lines stay
    // in the order written.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const LrcEntry& a, const LrcEntry& b) { return a.Time < b.Time; });

    // Lines sharing a time are one cue (a foreign line and its translation);
    // a time without text only ends the cue before it.
    std::vector<SubtitleCue> cues;
    for (size_t k = 0; k < entries.size();) {
        SubtitleCue cue;
        cue.Start = entries[k].Time;
        cue.Line = static_cast<int>(entries[k].Line + 1);
        size_t next = k;
        for (; next < entries.size() && entries[next].Time == cue.Start; ++next)
            AddText(cue, entries[next].Text);
        // The last group has no later time, so its End stays kOpenEnd.
        if (next < entries.size())
            cue.End = entries[next].Time;
        if (!cue.Foreign.empty() || !cue.Chinese.empty())
            cues.push_back(std::move(cue));
        k = next;
    }
    return cues;
}

} // namespace

// Splits off the fraction at the first '.' or ',' and then splits the rest at colons. Two parts
// are minutes and seconds, with minutes of up to five digits and no limit of 60; three parts add
// hours first. Fraction digits are scaled to milliseconds, so "01:02:03,5" gives 3723 s plus 500
// ms, which is 37,235,000,000 ticks.
std::optional<int64_t> SubtitleReader::ParseClock(std::string_view text) {
    std::string_view fraction;
    if (const size_t dot = text.find_first_of(".,"); dot != std::string_view::npos) {
        fraction = text.substr(dot + 1);
        text = text.substr(0, dot);
        if (fraction.empty() || fraction.size() > 3)
            return std::nullopt;
    }
    std::vector<std::string_view> parts;
    for (size_t colon; (colon = text.find(':')) != std::string_view::npos;) {
        parts.push_back(text.substr(0, colon));
        text.remove_prefix(colon + 1);
    }
    parts.push_back(text);
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    const bool withHours = parts.size() == 3;
    const std::optional<int64_t> hours =
        withHours ? Number(parts[0], 5) : std::optional<int64_t>(0);
    const std::optional<int64_t> minutes = Number(parts[parts.size() - 2], withHours ? 2 : 5);
    const std::optional<int64_t> seconds = Number(parts.back(), 2);
    std::optional<int64_t> fractionValue =
        fraction.empty() ? std::optional<int64_t>(0) : Number(fraction, 3);
    if (!hours || !minutes || !seconds || !fractionValue || *seconds >= 60 ||
        (withHours && *minutes >= 60))
        return std::nullopt;
    for (size_t digits = fraction.size(); digits < 3; ++digits)
        *fractionValue *= 10;
    return ((*hours * 60 + *minutes) * 60 + *seconds) * kTicksPerSecond +
           *fractionValue * kTicksPerMs;
}

// Only the first non-blank line decides. An empty text reads as SRT, which yields no cues.
SubtitleFormat SubtitleReader::DetectFormat(std::string_view utf8) {
    for (std::string_view line : ImportedText::Lines(utf8)) {
        line = Trim(line);
        if (line.empty())
            continue;
        if (line.starts_with("WEBVTT"))
            return SubtitleFormat::WebVtt;
        return line.starts_with('[') ? SubtitleFormat::Lrc : SubtitleFormat::Srt;
    }
    return SubtitleFormat::Srt;
}

std::vector<SubtitleCue> SubtitleReader::ReadFile(std::string_view bytes) {
    const DecodedText text = ImportedText::Decode(bytes);
    return Read(text.Utf8, DetectFormat(text.Utf8));
}

std::vector<SubtitleCue> SubtitleReader::Read(std::string_view utf8, SubtitleFormat format) {
    const Lines lines = ImportedText::Lines(utf8);
    switch (format) {
    case SubtitleFormat::Srt:
        return ReadBlocks(lines, 0, false);
    case SubtitleFormat::WebVtt:
        return ReadVtt(lines);
    case SubtitleFormat::Lrc:
        return ReadLrc(lines);
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

} // namespace vorel
