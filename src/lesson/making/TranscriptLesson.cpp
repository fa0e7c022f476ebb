/*
 * Turns aligned cues into lesson paragraphs. Range gives the stretch of the recording the cues
 * must fall in, and Fill writes them, either as a whole lesson through CueLesson or in place of
 * one paragraph's children.
 */
#include "lesson/making/TranscriptLesson.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "lesson/InfoListClass1.h"
#include "lesson/making/CueLesson.h"

#include <string>

namespace vorel {

std::pair<int64_t, int64_t> TranscriptLesson::Range(const LinkNode* paragraph, int64_t duration) {
    if (!paragraph) {
        if (duration <= 0)
            throw Exception(Local("录音是空的"));
        return {0, duration};
    }
    const InfoRec1* record = InfoListClass1::Record(paragraph);
    if (record->EndPos <= record->StartPos)
        throw Exception(Local("这个段落没有时间范围"));
    return {record->StartPos, record->EndPos};
}

LinkNode* TranscriptLesson::Fill(InfoListClass1& paragraphs, LinkNode* paragraph,
                                 const std::vector<SubtitleCue>& cues, int64_t duration,
                                 std::string_view title) {
    if (cues.empty())
        throw Exception(Local("文本中没有句子"));
    if (!paragraph) {
        CueLesson::Build(cues, duration, title, paragraphs);
        // CueLesson puts the sentences under the first section, so the first sentence is the
        // root's first child's first child, or null when there is none.
        LinkNode* section = paragraphs.Root()->FirstChild;
        return section ? section->FirstChild : nullptr;
    }
    const InfoRec1 bounds = *InfoListClass1::Record(paragraph);
    paragraphs.DeleteChildren(paragraph, true);
    LinkNode* first = nullptr;
    // Each sentence runs from its cue's start to the next cue's start, and cue ends are not used.
    // With bounds 10 to 50 and cues starting at 12 and 30, the sentences are 10 to 30 and 30 to
    // 50.
    for (size_t i = 0; i < cues.size(); ++i) {
        const int64_t start = i == 0 ? bounds.StartPos : cues[i].Start;
        const int64_t end = i + 1 == cues.size() ? bounds.EndPos : cues[i + 1].Start;
        LinkNode* node = paragraphs.AddParagraph(paragraph, std::to_string(i + 1), start, end,
                                                 TextCodec::FromUtf8(cues[i].Foreign),
                                                 TextCodec::FromUtf8(cues[i].Chinese));
        if (!first)
            first = node;
    }
    return first;
}

} // namespace vorel
