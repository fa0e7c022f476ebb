#pragma once

#include "lesson/making/SentenceSplitter.h"

#include <cstdint>
#include <string_view>

namespace vorel {

class EnergyProfile;
class LessonDocument;
struct LinkNode;

// "自动分句" and "贴合停顿" on a lesson document: each is one step of the
// document's undo history, keeps the tiling of the paragraphs and marks the
// lesson modified.
class AutoSentences {
public:
    // The paragraph's children become the sentences of its range, numbered
    // 1, 2, ... (existing children go). Returns how many; nothing changes
    // when the range holds fewer than two (no pause to split at).
    static int SplitParagraph(LessonDocument& lesson, LinkNode* node, const EnergyProfile& profile,
                              const SplitOptions& options = {});
    // A lesson without paragraphs: one section titled title (local text)
    // over the recording's speech, holding its sentences. Returns how many;
    // nothing changes when the recording holds no speech.
    static int SplitRecording(LessonDocument& lesson, const EnergyProfile& profile,
                              int64_t duration, std::string_view title,
                              const SplitOptions& options = {});
    // The paragraph's start and end moved to the speech it contains, with
    // its neighbours following. False when there is nothing to move.
    static bool SnapToSpeech(LessonDocument& lesson, LinkNode* node, const EnergyProfile& profile);
};

} // namespace vorel
