#include "lesson/making/RecordingAnalyser.h"

#include "AudioTestSupport.h"
#include "RecordingSoundDevice.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "foundation/MainThreadQueue.h"
#include "lesson/LessonDocument.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorel::test {
namespace {

// A lesson document on a recording device with an analyser beside it, as
// the main window has them; recordings are opened as local lessons.
struct AnalyserRig {
    TWMIn in;
    TDXAudioOut out;
    std::optional<LessonDocument> lesson;
    std::optional<RecordingAnalyser> analyser;
    TempDir dir;
    // What the listener saw when it was told: the duration of the current
    // analysis, or -1 without one.
    std::vector<int64_t> told;

    AnalyserRig() {
        MainThreadQueue::MarkMainThread();
        out.CreateDevice(std::make_unique<RecordingSoundDevice>());
        lesson.emplace(in, out, nullptr);
        analyser.emplace(*lesson);
        analyser->AddListener(
            [this] { told.push_back(analyser->Current() ? analyser->Current()->Duration : -1); });
    }
    ~AnalyserRig() {
        analyser.reset();
        lesson.reset();
    }
    // Copies the audio fixture into the folder and opens it.
    void Open(const std::string& fixture) {
        const std::filesystem::path copy = dir.Path() / fixture;
        std::filesystem::copy_file(AudioFixturePath(fixture), copy,
                                   std::filesystem::copy_options::overwrite_existing);
        lesson->OpenLocalLesson(copy.string());
    }
    bool Settle() {
        return PumpUntil([this] { return !analyser->Running(); });
    }
};

int64_t DurationOf(const std::string& fixture) {
    return RecordingProfile::DecodeFile(AudioFixturePath(fixture)).Duration;
}

TEST(RecordingAnalyserTest, AnalysesTheOpenedRecordingInTheBackground) {
    AnalyserRig rig;
    EXPECT_FALSE(rig.analyser->Running());
    EXPECT_EQ(rig.analyser->Current(), nullptr);
    rig.Open("cbr44-stereo.mp3");
    // Opening returns before the analysis: the window is never blocked.
    EXPECT_TRUE(rig.analyser->Running());
    ASSERT_TRUE(rig.Settle());
    const auto result = rig.analyser->Current();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Duration, DurationOf("cbr44-stereo.mp3"));
    EXPECT_EQ(result->Duration, rig.lesson->AudioDuration());
    EXPECT_GT(result->Peaks.Buckets().size(), 0u);
    EXPECT_EQ(result->Profile.Duration(), result->Peaks.Duration());
    EXPECT_EQ(rig.analyser->Decodes(), 1);
    EXPECT_TRUE(rig.analyser->Failure().empty());
}

// Opening another recording before the first is analysed cancels that
// analysis: nobody is ever told the old recording's result.
TEST(RecordingAnalyserTest, ANewRecordingCancelsAnUnfinishedAnalysis) {
    struct Case {
        std::string first, second;
        int decodes; // recordings decoded to their end; -1: either way
    };
    // An 83-s recording cannot be decoded before the next one is opened: it
    // is given up. A short one may be done already.
    const Case cases[] = {{"long83-mono.mp3", "cbr22-mono.mp3", 1},
                          {"cbr22-mono.mp3", "long83-mono.mp3", -1},
                          {"vbr44-stereo.mp3", "vbr48-stereo.mp3", -1}};
    for (const auto& [first, second, decodes] : cases) {
        SCOPED_TRACE(first + " then " + second);
        AnalyserRig rig;
        rig.Open(first);
        rig.Open(second);
        ASSERT_TRUE(rig.Settle());
        ASSERT_NE(rig.analyser->Current(), nullptr);
        const int64_t expected = DurationOf(second);
        EXPECT_EQ(rig.analyser->Current()->Duration, expected);
        // Every result told was the second recording's.
        for (const int64_t duration : rig.told)
            EXPECT_TRUE(duration == -1 || duration == expected) << duration;
        // Late calls of the cancelled worker change nothing.
        MainThreadQueue::CheckSynchronize(std::chrono::milliseconds(20));
        EXPECT_EQ(rig.analyser->Current()->Duration, expected);
        if (decodes >= 0) {
            EXPECT_EQ(rig.analyser->Decodes(), decodes);
        }
    }
}

TEST(RecordingAnalyserTest, ARecordingOpenedAgainComesFromTheCache) {
    AnalyserRig rig;
    rig.Open("cbr22-mono.mp3");
    ASSERT_TRUE(rig.Settle());
    const auto first = rig.analyser->Current();
    rig.Open("vbr48-stereo.mp3");
    ASSERT_TRUE(rig.Settle());
    EXPECT_EQ(rig.analyser->Decodes(), 2);
    EXPECT_NE(rig.analyser->Current(), first);
    rig.Open("cbr22-mono.mp3");
    ASSERT_TRUE(rig.Settle());
    EXPECT_EQ(rig.analyser->Current(), first);
    EXPECT_EQ(rig.analyser->Decodes(), 2);
    // Undoing edits keeps the recording: no new analysis either.
    rig.lesson->ReplaceParagraphs(
        [&] { rig.lesson->Paragraphs().AddParagraph(nullptr, "1", 0, 10'000'000, "", ""); });
    rig.lesson->Undo();
    EXPECT_FALSE(rig.analyser->Running());
    EXPECT_EQ(rig.analyser->Current(), first);
}

TEST(RecordingAnalyserTest, ForgettingTheLessonDropsTheAnalysis) {
    AnalyserRig rig;
    rig.Open("cbr22-mono.mp3");
    ASSERT_TRUE(rig.Settle());
    rig.lesson->ForgetLesson();
    EXPECT_FALSE(rig.analyser->Running());
    EXPECT_EQ(rig.analyser->Current(), nullptr);
    EXPECT_EQ(rig.told.back(), -1);
}

TEST(RecordingAnalyserTest, DestroyedWhileAnalysingLeavesNoCallBehind) {
    AnalyserRig rig;
    rig.Open("long83-mono.mp3");
    EXPECT_TRUE(rig.analyser->Running());
    const size_t told = rig.told.size();
    rig.analyser.reset();
    // Whatever the worker queued before it stopped finds no analyser.
    MainThreadQueue::CheckSynchronize(std::chrono::milliseconds(20));
    EXPECT_EQ(rig.told.size(), told);
}

} // namespace
} // namespace vorel::test
