/*
 * Tests the automatic sentence tools on a 5.2 s fixture with three tones separated by silence.
 * MakingRig opens a copy of the recording as a lesson on a recording sound device. It also decodes
 * the same file into a loudness profile. Each test calls SplitRecording, SplitParagraph or
 * SnapToSpeech with that profile and checks the sentence bounds against the pause positions. Every
 * change must mark the lesson modified, and one Undo must restore both the tree text and the
 * modified flag.
 */
#include "lesson/making/AutoSentences.h"

#include "LessonChecks.h"
#include "RecordingSoundDevice.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "lesson/LessonDocument.h"
#include "lesson/making/RecordingProfile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vorel::test {
namespace {

// Lesson positions count 10,000 units per millisecond; the tests write times in ms and multiply by
// this.
constexpr int64_t kMs = 10'000;

// pauses44-mono.mp3: tones at 0.5-1.5 s, 2.1-3.6 s and 4.0-4.7 s of 5.2 s.
struct MakingRig {
    TWMIn in;
    TDXAudioOut out;
    // Optional so the lesson can be built in the constructor body, after the output device exists,
    // and destroyed early in the destructor.
    std::optional<LessonDocument> lesson;
    TempDir dir;
    // Decoded from the fixture itself, not the copy, giving the profile and duration that the
    // split functions take.
    RecordingProfile::Result recording =
        RecordingProfile::DecodeFile(LessonFixture("pauses44-mono.mp3"));

    MakingRig() {
        out.CreateDevice(std::make_unique<RecordingSoundDevice>());
        lesson.emplace(in, out, nullptr);
        const std::filesystem::path copy = dir.Path() / "talk.mp3";
        std::filesystem::copy_file(LessonFixture("pauses44-mono.mp3"), copy);
        // Opens the copy in the temporary folder, so the lesson never works on the shared fixture.
        lesson->OpenLocalLesson(copy.string());
    }
    // Members are destroyed in reverse order, so dir would be removed before lesson; resetting
    // here closes the lesson while its opened copy still exists.
    ~MakingRig() { lesson.reset(); }
    // Renders each sentence as "start-end " in ms, for example "0-1800 1800-3800 3800-5200 ", so a
    // whole tree can be compared before and after an operation.
    std::string Tree() {
        std::string text;
        for (const auto& [start, end] : SentenceBounds(lesson->Paragraphs()))
            text += std::to_string(start / kMs) + "-" + std::to_string(end / kMs) + " ";
        return text;
    }
    // Adds through ReplaceParagraphs, the same path an edit takes, so the addition itself may
    // leave an undo step; a nullptr parent puts the paragraph at the top level.
    LinkNode* Add(LinkNode* parent, const std::string& name, int64_t startMs, int64_t endMs) {
        LinkNode* node = nullptr;
        lesson->ReplaceParagraphs([&] {
            node = lesson->Paragraphs().AddParagraph(parent, name, startMs * kMs, endMs * kMs,
                                                     "text", "");
        });
        return node;
    }
};

// Compares a position in units with an expected ms value; a 30 ms tolerance allows 300,000 units
// either way, and the message prints the actual value in ms.
void ExpectNear(int64_t actual, int64_t expectedMs, int64_t toleranceMs) {
    EXPECT_LE(std::llabs(actual - expectedMs * kMs), toleranceMs * kMs)
        << actual / kMs << " ms, expected " << expectedMs;
}

TEST(AutoSentencesTest, TheWholeRecordingOfALessonWithoutParagraphs) {
    MakingRig rig;
    EXPECT_FALSE(rig.lesson->InfoModified());
    const int count = AutoSentences::SplitRecording(*rig.lesson, rig.recording.Profile,
                                                    rig.recording.Duration, "talk");
    ASSERT_EQ(count, 3);
    const auto bounds = SentenceBounds(rig.lesson->Paragraphs());
    ASSERT_EQ(bounds.size(), 3u);
    // Boundaries in the middle of the pauses (1.8 s and 3.8 s).
    ExpectNear(bounds[0].second, 1800, 30);
    ExpectNear(bounds[1].second, 3800, 30);
    ExpectTiled(rig.lesson->Paragraphs().Root());
    // The split makes one section titled with the given name and numbers its sentences from 1, so
    // the last of three is "3".
    const InfoRec1* section = InfoListClass1::Record(rig.lesson->Paragraphs().Root()->FirstChild);
    EXPECT_EQ(section->Description, "talk");
    EXPECT_EQ(
        InfoListClass1::Record(rig.lesson->Paragraphs().Root()->FirstChild->LastChild)->Description,
        "3");
    EXPECT_TRUE(rig.lesson->InfoModified());
    // One step: a single undo brings the empty lesson back, unmodified.
    ASSERT_TRUE(rig.lesson->Undo());
    EXPECT_EQ(rig.lesson->Paragraphs().Root()->ChildCount, 0);
    // Nothing is left to undo, so the split was a single step on the fresh lesson.
    EXPECT_FALSE(rig.lesson->CanUndo());
    EXPECT_FALSE(rig.lesson->InfoModified());
}

struct ParagraphCase {
    std::string name;
    int64_t startMs, endMs;
    int expected;              // sentences made (0: nothing changes)
    std::vector<int64_t> cuts; // boundaries between them, ms
};

TEST(AutoSentencesTest, AFocusedParagraphIsSplitWithinItsOwnRange) {
    // The pauses are 1.5-2.1 s and 3.6-4.0 s. The range 1000-4500 still holds parts of the first
    // and third tones, so both pauses cut it, while 2000-5200 holds only the second pause. The
    // range 2200-3500 lies inside one tone and 1550-2050 inside one pause, so neither is cut and
    // the split returns 0.
    const ParagraphCase cases[] = {
        {"all three tones", 0, 5200, 3, {1800, 3800}},
        {"two tones, cut short at both ends", 1000, 4500, 3, {1800, 3800}},
        {"the last two tones", 2000, 5200, 2, {3800}},
        {"inside one tone", 2200, 3500, 0, {}},
        {"only silence", 1550, 2050, 0, {}},
    };
    for (const ParagraphCase& c : cases) {
        SCOPED_TRACE(c.name);
        MakingRig rig;
        LinkNode* section = rig.Add(nullptr, "Dialogue 1", c.startMs, c.endMs);
        // Clears the flag set by Add, so the cases expecting 0 can show that a split doing nothing
        // leaves it clear.
        rig.lesson->SetInfoModified(false);
        const std::string before = rig.Tree();
        // Add may already have left an undo step, so the state is recorded rather than assumed.
        const bool couldUndo = rig.lesson->CanUndo();
        EXPECT_EQ(AutoSentences::SplitParagraph(*rig.lesson, section, rig.recording.Profile),
                  c.expected);
        if (c.expected == 0) {
            EXPECT_EQ(rig.Tree(), before);
            EXPECT_FALSE(rig.lesson->InfoModified());
            continue;
        }
        ASSERT_EQ(section->ChildCount, c.expected);
        // The paragraph keeps its bounds and texts; its sentences tile it.
        const InfoRec1* record = InfoListClass1::Record(section);
        EXPECT_EQ(record->StartPos, c.startMs * kMs);
        EXPECT_EQ(record->EndPos, c.endMs * kMs);
        EXPECT_EQ(record->ForeignText, "text");
        ExpectTiled(rig.lesson->Paragraphs().Root());
        int number = 1;
        size_t cut = 0;
        // Checks the numbering 1 to n, and that each sentence except the last ends at the next
        // expected cut, taken from c.cuts in order.
        for (LinkNode* child = section->FirstChild; child; child = child->Next, ++number) {
            EXPECT_EQ(InfoListClass1::Record(child)->Description, std::to_string(number));
            if (child->Next)
                ExpectNear(InfoListClass1::Record(child)->EndPos, c.cuts[cut++], 30);
        }
        EXPECT_TRUE(rig.lesson->InfoModified());
        ASSERT_TRUE(rig.lesson->Undo());
        EXPECT_EQ(rig.Tree(), before);
        EXPECT_EQ(rig.lesson->CanUndo(), couldUndo);
        EXPECT_FALSE(rig.lesson->InfoModified());
    }
}

TEST(AutoSentencesTest, SnappingKeepsTheNeighboursTouching) {
    MakingRig rig;
    // The second sentence, 1800-3800, holds the tone at 2.1-3.6 s with silence on both sides.
    LinkNode* section = rig.Add(nullptr, "Dialogue", 0, 5200);
    LinkNode* first = rig.Add(section, "1", 0, 1800);
    LinkNode* second = rig.Add(section, "2", 1800, 3800);
    rig.Add(section, "3", 3800, 5200);
    rig.lesson->SetInfoModified(false);
    const std::string before = rig.Tree();

    ASSERT_TRUE(AutoSentences::SnapToSpeech(*rig.lesson, second, rig.recording.Profile));
    const InfoRec1* snapped = InfoListClass1::Record(second);
    ExpectNear(snapped->StartPos, 2000, 30); // 2.1 s less the 100-ms margin
    // 3.6 s plus the same 100 ms margin.
    ExpectNear(snapped->EndPos, 3700, 30);
    // The neighbours move with the snapped edges, so the tiling stays unbroken.
    EXPECT_EQ(InfoListClass1::Record(first)->EndPos, snapped->StartPos);
    EXPECT_EQ(InfoListClass1::Record(second->Next)->StartPos, snapped->EndPos);
    ExpectTiled(rig.lesson->Paragraphs().Root());
    EXPECT_TRUE(rig.lesson->InfoModified());
    // Snapped once, there is nothing left to move.
    const std::string after = rig.Tree();
    // False here means nothing changed.
    EXPECT_FALSE(AutoSentences::SnapToSpeech(*rig.lesson, second, rig.recording.Profile));
    EXPECT_EQ(rig.Tree(), after);
    ASSERT_TRUE(rig.lesson->Undo());
    EXPECT_EQ(rig.Tree(), before);
    EXPECT_FALSE(rig.lesson->InfoModified());
}

} // namespace
} // namespace vorel::test
