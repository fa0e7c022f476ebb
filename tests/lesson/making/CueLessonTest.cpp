/*
 * Tests CueLesson::Build, which turns subtitle cues into one titled section of sentences tiling
 * the recording. It also reports how many cues it dropped, clipped, found overlapping or merged.
 * Cues and expected bounds are written in ms through small helpers and compared as position pairs
 * via SentenceBounds. A failed build must throw and leave the tree untouched. A built tree must
 * survive SaveInfoFile and LoadInfoFile.
 */
#include "lesson/making/CueLesson.h"

#include "LessonChecks.h"
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "lesson/LessonFiles.h"
#include "lesson/making/SubtitleReader.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vorel::test {
namespace {

constexpr int64_t kMs = 10'000;
using Bounds = std::vector<std::pair<int64_t, int64_t>>;

// A negative endMs stands for a cue with no end time, stored as SubtitleCue::kOpenEnd.
SubtitleCue Cue(int64_t startMs, int64_t endMs, std::string foreign, std::string chinese = "") {
    SubtitleCue cue;
    cue.Start = startMs * kMs;
    cue.End = endMs < 0 ? SubtitleCue::kOpenEnd : endMs * kMs;
    cue.Foreign = std::move(foreign);
    cue.Chinese = std::move(chinese);
    return cue;
}

// Scales each ms pair to lesson units, so expected bounds can be written in ms.
Bounds Ms(Bounds ms) {
    for (auto& [start, end] : ms) {
        start *= kMs;
        end *= kMs;
    }
    return ms;
}

struct BuildCase {
    const char* name;
    std::vector<SubtitleCue> cues;
    int64_t durationMs;
    Bounds sentencesMs;
    CueLessonReport report;
};

TEST(CueLessonTest, CuesBecomeTiledSentences) {
    // In the first case cue a ends at 2000, but its sentence runs on to 3000, where b starts. In
    // the second, a (1000-3500) is cut at 3000 and counted as one overlap. In the fourth, b
    // (9000-12000) is clipped to the 10000 end, and c, starting right at the end, is dropped.
    const std::vector<BuildCase> cases = {
        {"gaps stay with the sentence before",
         {Cue(1000, 2000, "a"), Cue(3000, 4000, "b")},
         10000,
         {{1000, 3000}, {3000, 4000}},
         {2, 0, 0, 0, 0}},
        {"unsorted and overlapping",
         {Cue(3000, 4000, "b"), Cue(1000, 3500, "a")},
         10000,
         {{1000, 3000}, {3000, 4000}},
         {2, 0, 0, 1, 0}},
        {"same start joined",
         {Cue(1000, 2000, "a"), Cue(1000, 2500, "", "甲")},
         10000,
         {{1000, 2500}},
         {1, 0, 0, 0, 1}},
        {"past the end dropped and clipped",
         {Cue(1000, 2000, "a"), Cue(9000, 12000, "b"), Cue(10000, 11000, "c")},
         10000,
         {{1000, 9000}, {9000, 10000}},
         {2, 1, 1, 0, 0}},
        {"open end runs to the recording's end",
         {Cue(1000, -1, "a")},
         5000,
         {{1000, 5000}},
         {1, 0, 0, 0, 0}},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        InfoListClass1 tree;
        // A stale paragraph that the build must replace: afterwards the root holds only the
        // section "L".
        tree.AddParagraph(nullptr, "old", 0, 1, "", "");
        const CueLessonReport report = CueLesson::Build(c.cues, c.durationMs * kMs, "L", tree);
        EXPECT_EQ(SentenceBounds(tree), Ms(c.sentencesMs));
        ExpectTiled(tree.Root());
        ASSERT_EQ(tree.Root()->ChildCount, 1);
        EXPECT_EQ(InfoListClass1::Record(tree.Root()->FirstChild)->Description, "L");
        EXPECT_EQ(report.Sentences, c.report.Sentences);
        EXPECT_EQ(report.DroppedPastEnd, c.report.DroppedPastEnd);
        EXPECT_EQ(report.ClippedAtEnd, c.report.ClippedAtEnd);
        EXPECT_EQ(report.Overlaps, c.report.Overlaps);
        EXPECT_EQ(report.Merged, c.report.Merged);
    }
}

TEST(CueLessonTest, NothingWithinTheRecordingIsAnError) {
    InfoListClass1 tree;
    tree.AddParagraph(nullptr, "keep", 0, 1, "", "");
    // A cue lying wholly after the 5000 ms recording throws, and so does an empty cue list.
    EXPECT_THROW(CueLesson::Build({Cue(6000, 7000, "a")}, 5000 * kMs, "L", tree), Exception);
    EXPECT_THROW(CueLesson::Build({}, 5000 * kMs, "L", tree), Exception);
    // The throwing builds left the earlier paragraph in place.
    ASSERT_EQ(tree.Root()->ChildCount, 1);
    EXPECT_EQ(InfoListClass1::Record(tree.Root()->FirstChild)->Description, "keep");
}

TEST(CueLessonTest, WritesAnInfoFileThatLoadsBack) {
    // The first cue has two text lines, taken as foreign text and translation; the second has
    // foreign text only.
    const auto cues = SubtitleReader::ReadFile(
        "1\n00:00:01,000 --> 00:00:02,000\nGood morning.\n早上好。\n\n2\n00:00:02,500 --> "
        "00:00:04,000\nSee you.\n");
    InfoListClass1 tree;
    CueLesson::Build(cues, 5000 * kMs, Local("第一课"), tree);
    TempDir dir;
    LessonFiles::SaveInfoFile(tree, dir.File("l.info"));
    InfoListClass1 loaded;
    LessonFiles::LoadInfoFile(dir.File("l.info"), loaded);
    const auto sentences = Sentences(loaded);
    ASSERT_EQ(sentences.size(), 2u);
    EXPECT_EQ(sentences[0]->Description, "1");
    EXPECT_EQ(sentences[0]->ForeignText, "Good morning.");
    EXPECT_EQ(sentences[0]->Translation, Local("早上好。"));
    EXPECT_EQ(sentences[1]->Description, "2");
    // The first sentence runs to 2500, where the second cue starts, not to its own 2000 end.
    EXPECT_EQ(SentenceBounds(loaded), Ms({{1000, 2500}, {2500, 4000}}));
    EXPECT_EQ(InfoListClass1::Record(loaded.Root()->FirstChild)->Description, Local("第一课"));
}

} // namespace
} // namespace vorel::test
