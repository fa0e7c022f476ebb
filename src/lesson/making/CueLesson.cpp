/*
 * Turns subtitle cues into one section of numbered sentences in a paragraph tree. Usable first
 * sorts the cues by start, drops those starting at or past the recording's end, and merges cues
 * with the same start. Build then ends each sentence at the next cue's start, and LastEnd settles
 * the final one. The tree is emptied and refilled, and every adjustment is counted in the report.
 */
#include "lesson/making/CueLesson.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "lesson/InfoListClass1.h"
#include "lesson/ParagraphPresets.h"

#include <algorithm>
#include <string>

namespace vorel {

namespace {

// Skips empty text so no stray separator appears. Foreign text is joined with a space, Chinese
// with nothing.
void Join(std::string& into, const std::string& text, const char* separator) {
    if (text.empty())
        return;
    if (!into.empty())
        into += separator;
    into += text;
}

// Sorted by start, past-the-end cues dropped, same-start cues joined.
std::vector<SubtitleCue> Usable(std::vector<SubtitleCue> cues, int64_t duration,
                                CueLessonReport& report) {
    // Stable, so cues with equal starts keep their file order when they are merged.
    std::stable_sort(cues.begin(), cues.end(),
                     [](const SubtitleCue& a, const SubtitleCue& b) { return a.Start < b.Start; });
    std::vector<SubtitleCue> usable;
    for (SubtitleCue& cue : cues) {
        if (duration > 0 && cue.Start >= duration) {
            ++report.DroppedPastEnd;
        } else if (!usable.empty() && usable.back().Start == cue.Start) {
            SubtitleCue& previous = usable.back();
            Join(previous.Foreign, cue.Foreign, " ");
            Join(previous.Chinese, cue.Chinese, "");
            // The merged cue keeps the later end; e.g. 1:00–1:03 and 1:00–1:05 become one cue
            // ending at 1:05.
            previous.End = std::max(previous.End, cue.End);
            ++report.Merged;
        } else {
            usable.push_back(std::move(cue));
        }
    }
    return usable;
}

int64_t LastEnd(const SubtitleCue& cue, int64_t duration, CueLessonReport& report) {
    // An open end takes the recording's end, or a default child length after the start when the
    // duration is unknown.
    if (cue.End == SubtitleCue::kOpenEnd)
        return duration > 0 ? duration : cue.Start + ParagraphPresets::kChildLength;
    if (duration > 0 && cue.End > duration) {
        ++report.ClippedAtEnd;
        return duration;
    }
    // An end before its start is raised to the start, so the last sentence never has a negative
    // length.
    return std::max(cue.End, cue.Start);
}

} // namespace

CueLessonReport CueLesson::Build(std::vector<SubtitleCue> cues, int64_t duration,
                                 std::string_view title, InfoListClass1& paragraphs) {
    CueLessonReport report;
    const std::vector<SubtitleCue> usable = Usable(std::move(cues), duration, report);
    if (usable.empty())
        throw Exception(Local("字幕中没有录音范围内的句子"));

    std::vector<int64_t> ends(usable.size());
    // Each sentence ends where the next cue starts; e.g. cues at 2–4 s and 5–7 s give a first
    // sentence of 2–5 s, with the pause included. A cue ending after the next start is counted as
    // an overlap.
    for (size_t i = 0; i + 1 < usable.size(); ++i) {
        ends[i] = usable[i + 1].Start;
        if (usable[i].End > ends[i])
            ++report.Overlaps;
    }
    // usable is non-empty here, so ends has a last element.
    ends.back() = LastEnd(usable.back(), duration, report);

    paragraphs.DeleteChildren(paragraphs.Root(), true);
    // The section runs from the first start to the last computed end, with the sentences as its
    // children.
    LinkNode* section =
        paragraphs.AddParagraph(nullptr, title, usable.front().Start, ends.back(), "", "");
    // Cue texts are UTF-8 and are converted to the tree's local text.
    for (size_t i = 0; i < usable.size(); ++i)
        paragraphs.AddParagraph(section, std::to_string(i + 1), usable[i].Start, ends[i],
                                TextCodec::FromUtf8(usable[i].Foreign),
                                TextCodec::FromUtf8(usable[i].Chinese));
    report.Sentences = static_cast<int>(usable.size());
    return report;
}

} // namespace vorel
