/*
 * Applies pause-based sentence splitting and speech snapping to a lesson document. Splits come
 * from SentenceSplitter, over one paragraph's range or over the whole recording. The tree is
 * rewritten inside LessonDocument::ReplaceParagraphs. A snap goes through ApplyEdit with a copy of
 * the record whose start and end are replaced.
 */
#include "lesson/making/AutoSentences.h"

#include "lesson/InfoListClass1.h"
#include "lesson/LessonDocument.h"
#include "lesson/making/CueLesson.h"
#include "lesson/making/PauseSnap.h"

#include <string>
#include <vector>

namespace vorel {

int AutoSentences::SplitParagraph(LessonDocument& lesson, LinkNode* node,
                                  const EnergyProfile& profile, const SplitOptions& options) {
    const InfoRec1* record = InfoListClass1::Record(node);
    // A node without a record gives 0 and the document is untouched.
    if (!record)
        return 0;
    const std::vector<SentenceSpan> sentences =
        SentenceSplitter::SplitRange(profile, record->StartPos, record->EndPos, options);
    if (sentences.size() < 2)
        return 0;
    lesson.ReplaceParagraphs([&] {
        InfoListClass1& paragraphs = lesson.Paragraphs();
        // The delete and the adds run in one callback, so they form a single replacement of the
        // paragraphs.
        paragraphs.DeleteChildren(node, true);
        // Children are titled 1, 2, ... with empty foreign text and translation, and each takes
        // its span's start and end unchanged.
        for (size_t i = 0; i < sentences.size(); ++i)
            paragraphs.AddParagraph(node, std::to_string(i + 1), sentences[i].Start,
                                    sentences[i].End, "", "");
    });
    return static_cast<int>(sentences.size());
}

int AutoSentences::SplitRecording(LessonDocument& lesson, const EnergyProfile& profile,
                                  int64_t duration, std::string_view title,
                                  const SplitOptions& options) {
    const std::vector<SentenceSpan> sentences = SentenceSplitter::Split(profile, options);
    if (sentences.empty())
        return 0;
    std::vector<SubtitleCue> cues;
    // The cues carry only times; CueLesson builds the section, numbering and sentence ends from
    // them.
    for (const SentenceSpan& sentence : sentences)
        cues.push_back({sentence.Start, sentence.End, {}, {}, 0});
    int count = 0;
    lesson.ReplaceParagraphs([&] {
        // Build runs inside the callback so that it rewrites the document's own tree; its sentence
        // count is captured for the return.
        count = CueLesson::Build(std::move(cues), duration, title, lesson.Paragraphs()).Sentences;
    });
    return count;
}

bool AutoSentences::SnapToSpeech(LessonDocument& lesson, LinkNode* node,
                                 const EnergyProfile& profile) {
    const InfoRec1* record = InfoListClass1::Record(node);
    if (!record)
        return false;
    const std::optional<SentenceSpan> speech =
        PauseSnap::Snap(profile, record->StartPos, record->EndPos);
    // A failed snap, or one landing exactly on the current bounds, returns false without touching
    // the document.
    if (!speech || (speech->Start == record->StartPos && speech->End == record->EndPos))
        return false;
    // The record is copied so that every field except the two positions goes back unchanged
    // through ApplyEdit.
    InfoRec1 values = *record;
    values.StartPos = speech->Start;
    values.EndPos = speech->End;
    lesson.ApplyEdit(node, values);
    return true;
}

} // namespace vorel
