/*
 * Tests PlaybackController as it drives a TDXAudioOut fed by a TWMIn decoder, with a
 * RecordingSoundDevice capturing what is played. PlaybackRig wires the input, output, a
 * two-paragraph InfoListClass1 and the focus callbacks. The tests then call Play, Pause, Stop,
 * PlayNeighbour, Done and Resync, and check the output's status, the button state and how often
 * the changed callback ran. Starts that begin a run are followed by Settle, because the run starts
 * on the output's worker thread. The static PlayParagraph and take-over tests compare the device's
 * bytes with a reference decode of the same fixture.
 */
#include "lesson/PlaybackController.h"

#include "AudioTestSupport.h"
#include "RecordingSoundDevice.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "foundation/FileStreamClass.h"
#include "foundation/MemoryStreamClass.h"
#include "lesson/InfoListClass1.h"

#include <gtest/gtest.h>

namespace vorel::test {
namespace {

using State = PlaybackButtons::State;

// The controller over the fixture's audio on a recording device whose clock
// stands still, so a run stays playing until stopped; two sentences.
struct PlaybackRig {
    TWMIn in;
    TDXAudioOut out;
    // Borrowed from the unique_ptr handed to out in the constructor, so it is valid only while out
    // owns the device.
    RecordingSoundDevice* device = nullptr;
    MemoryStreamClass audio;
    InfoListClass1 paragraphs;
    LinkNode* focused = nullptr;
    // When false, the step callback refuses every move, so a test can simulate a missing
    // neighbour.
    bool stepAllowed = true;
    // Counts calls of the SetChanged callback, one per state change the controller reports.
    int changes = 0;
    // Declared after in and out, so both are constructed before the controller takes references to
    // them.
    PlaybackController playback{in, out};

    PlaybackRig() {
        auto recording = std::make_unique<RecordingSoundDevice>();
        device = recording.get();
        out.CreateDevice(std::move(recording));
        FileStreamClass file(AudioFixturePath("cbr48-mono.mp3"), FileStreamClass::kGenericRead,
                             FileStreamClass::kShareRead);
        audio.LoadFromStream(file);
        in.SetStream(&audio);
        in.OpenSource();
        out.SetInput(&in);
        // B starts where A ends, so stepping from A to B shows up as StartTime 5'000'000.
        paragraphs.AddParagraph(nullptr, "A", 0, 5'000'000, "", "");
        paragraphs.AddParagraph(nullptr, "B", 5'000'000, 10'000'000, "", "");
        // The first callable reports the current focus. The second moves it to Next or Prev and
        // says whether a node was found.
        playback.SetFocus({[this] { return focused; },
                           [this](bool forward) {
                               if (!stepAllowed || !focused)
                                   return false;
                               focused = forward ? focused->Next : focused->Prev;
                               // Stepping past either end leaves focused null and returns false.
                               return focused != nullptr;
                           }});
        playback.SetChanged([this] { ++changes; });
    }
    // Stops the run and unhooks the input and the stream before the members are destroyed in
    // reverse order, audio before out and in.
    ~PlaybackRig() {
        out.Stop(false);
        out.SetInput(nullptr);
        in.SetStream(nullptr);
    }
    State Current() const { return playback.Buttons().Current(); }
    bool Settle() { return WaitForWorker(out, *device); }
};

TEST(PlaybackController, PlayPauseResumeAndStopFollowTheOutput) {
    PlaybackRig rig;
    // With nothing focused, Play leaves the output idle and reports no change.
    rig.playback.Play();
    EXPECT_EQ(rig.out.Status(), AudioStatus::Idle) << "nothing focused";
    EXPECT_EQ(rig.changes, 0);

    rig.focused = rig.paragraphs.Root()->FirstChild;
    rig.playback.SetPlayEnabled(true);
    EXPECT_TRUE(rig.playback.Buttons().PlayEnabled());
    struct Step {
        const char* name;
        void (PlaybackController::*call)();
        AudioStatus status;
        State state;
        bool resumeHint;
    };
    // resumeHint is true only in the states right after a pause.
    const Step steps[] = {
        {"play", &PlaybackController::Play, AudioStatus::Playing, State::Playing, false},
        {"play again does nothing", &PlaybackController::Play, AudioStatus::Playing, State::Playing,
         false},
        {"pause", &PlaybackController::Pause, AudioStatus::Paused, State::Paused, true},
        {"play resumes", &PlaybackController::Play, AudioStatus::Playing, State::Playing, false},
        {"play/pause pauses", &PlaybackController::PlayPause, AudioStatus::Paused, State::Paused,
         true},
        {"play/pause plays", &PlaybackController::PlayPause, AudioStatus::Playing, State::Playing,
         false},
        {"stop", &PlaybackController::Stop, AudioStatus::Idle, State::Idle, false},
        {"pause while idle does nothing", &PlaybackController::Pause, AudioStatus::Idle,
         State::Idle, false},
    };
    // Of the eight steps, the second play and the idle pause are refused, which leaves 6 changes.
    // SetPlayEnabled(true) adds one more, giving 1 + 6.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        (rig.playback.*step.call)();
        // A run starts on the output's worker thread.
        if (step.status == AudioStatus::Playing) {
            ASSERT_TRUE(rig.Settle());
        }
        EXPECT_EQ(rig.out.Status(), step.status);
        EXPECT_EQ(rig.Current(), step.state);
        EXPECT_EQ(rig.playback.Playing(), step.state == State::Playing);
        EXPECT_EQ(rig.playback.Buttons().ResumeHint(), step.resumeHint);
    }
    // Every real change was told, the refused ones were not.
    EXPECT_EQ(rig.changes, 1 + 6);
}

TEST(PlaybackController, NeighboursAreFocusedAndPlayedFromTheirStart) {
    PlaybackRig rig;
    rig.focused = rig.paragraphs.Root()->FirstChild;
    rig.playback.Play();
    ASSERT_TRUE(rig.Settle());
    // Moves focus to B through the step callback and restarts the run at B's start.
    rig.playback.PlayNeighbour(true);
    ASSERT_TRUE(rig.Settle());
    EXPECT_EQ(InfoListClass1::Record(rig.focused)->Description, "B");
    EXPECT_EQ(rig.in.StartTime, 5'000'000);
    EXPECT_EQ(rig.Current(), State::Playing);

    // With stepping refused, PlayNeighbour(false) must leave the paused state untouched.
    rig.stepAllowed = false;
    rig.playback.Pause();
    rig.playback.PlayNeighbour(false);
    EXPECT_EQ(rig.Current(), State::Paused) << "no neighbour: nothing changes";
}

TEST(PlaybackController, DoneAndAForeignUseOfTheOutputAreTakenOver) {
    PlaybackRig rig;
    rig.focused = rig.paragraphs.Root()->FirstChild;
    rig.playback.Play();
    ASSERT_TRUE(rig.Settle());
    // The run ends by itself: the output is idle, then says so.
    rig.out.Stop(false);
    // The output is already idle, so Done alone must bring the buttons back to Idle with play
    // still enabled.
    rig.playback.Done();
    EXPECT_EQ(rig.Current(), State::Idle);
    EXPECT_TRUE(rig.playback.Buttons().PlayEnabled());

    // A dictation played and paused the output on its own.
    rig.out.Run();
    ASSERT_TRUE(rig.Settle());
    rig.out.Pause();
    // Resync reads the output's own status, here paused by a run the controller did not start.
    rig.playback.Resync();
    EXPECT_EQ(rig.Current(), State::Paused);
    rig.out.Stop(false);
    rig.playback.Resync();
    EXPECT_EQ(rig.Current(), State::Idle);
}

// One paragraph's range as often as the loop count says; a paragraph started
// while another plays stops that one first.
TEST(PlaybackController, PlayParagraphPlaysItsRangeLoopCountTimes) {
    const auto mp3 = ReadFixtureBytes("vbr44-stereo.mp3");
    const Decoded reference = ReferenceDecode(mp3);
    auto stream = StreamOf(mp3);
    TWMIn audioIn;
    TDXAudioOut audioOut;
    auto recording = std::make_unique<RecordingSoundDevice>();
    RecordingSoundDevice& device = *recording;
    audioOut.CreateDevice(std::move(recording));
    int done = 0;
    audioOut.OnDone = [&](AudioOutputClass&) { ++done; };
    audioIn.SetStream(stream.get());
    audioIn.OpenSource();
    audioOut.SetInput(&audioIn);

    InfoListClass1 tree;
    LinkNode* first = tree.AddParagraph(nullptr, "1", 5'000'000, 12'000'000, "", "");
    LinkNode* second = tree.AddParagraph(nullptr, "2", 20'000'000, 22'500'000, "", "");
    // Each paragraph run plays its range twice.
    audioIn.SetPractice(PracticeSettings{.LoopCount = 2});
    PlaybackController::PlayParagraph(first, audioIn, audioOut);
    // Only the first 20000 bytes of the first paragraph are played before the second paragraph
    // replaces it.
    PlayOut(audioOut, device, 20000);
    PlaybackController::PlayParagraph(second, audioIn, audioOut);
    PlayOut(audioOut, device, int64_t{1} << 40);
    ASSERT_TRUE(PumpUntil([&] { return done == 1; }));

    const auto played = device.Played();
    const auto once = reference.Bytes(FrameAt(20'000'000, 44100), FrameAt(22'500'000, 44100));
    // 20000 bytes from the first range, then the second range played twice.
    ASSERT_EQ(played.size(), 20000 + 2 * once.size());
    EXPECT_TRUE(
        std::equal(played.begin(), played.begin() + 20000,
                   reference.Bytes(FrameAt(5'000'000, 44100), FrameAt(12'000'000, 44100)).begin()));
    EXPECT_TRUE(std::equal(played.begin() + 20000, played.end(), Repeat(once, 2).begin()));
}

} // namespace
} // namespace vorel::test

namespace vorel::test {
namespace {

TEST(PlaybackController, PlayTakesTheOutputBackFromAnotherInput) {
    PlaybackRig rig;
    PatternInput other(1, 48000, 16, 4800);
    rig.out.SetInput(&other);
    rig.focused = rig.paragraphs.Root()->FirstChild;
    rig.playback.SetPlayEnabled(true);
    rig.playback.Play();
    EXPECT_EQ(rig.out.Input(), &rig.in);
    ASSERT_TRUE(rig.Settle());
    // The played samples are compared with the first 4800 reference frames, allowing a difference
    // of one per sample.
    rig.device->Advance(9600);
    // The lesson's first frames, not the other input's pattern.
    const std::vector<int16_t> played = AsSamples(rig.device->Played());
    const std::vector<int16_t> lesson =
        AsSamples(ReferenceDecode(ReadFixtureBytes("cbr48-mono.mp3")).Bytes(0, 4800));
    ASSERT_EQ(played.size(), lesson.size());
    for (size_t i = 0; i < played.size(); ++i)
        ASSERT_LE(std::abs(played[i] - lesson[i]), 1) << i;
    rig.playback.Stop();
}

} // namespace
} // namespace vorel::test
