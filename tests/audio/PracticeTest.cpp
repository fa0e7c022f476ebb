/*
 * Tests practice playback at two levels. The PracticeSettings checks cover tempo snapping, stretch
 * and pause arithmetic, ladder steps, ladder text and normalisation. The whole-chain checks use a
 * TWMIn that decodes an MP3 range and hands each pass to a PracticeStage, which changes its tempo
 * and adds silence after it, while TDXAudioOut plays the result into a RecordingSoundDevice.
 * PracticeRig wires that chain: a test sets the stage's settings, calls Start with a range and
 * loop count, and PlayAll drives the device until OnDone fires. The bytes played are compared with
 * a reference decode of the same file: lengths come from StretchedFrames and the pause, silence is
 * checked as all-zero bytes, and the pitch is estimated to show that the stretch keeps it.
 */
#include "AudioTestSupport.h"
#include "audio/PracticeSettings.h"
#include "audio/PracticeStage.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace vorel::test {
namespace {

// Times are in 100 ns units, so 10,000,000 is one second.
constexpr int64_t kSecond = 10'000'000;

PracticeSettings Tempo(int32_t percent) {
    PracticeSettings s;
    s.TempoPercent = percent;
    return s;
}

PracticeSettings WithFixedPause(PracticeSettings s, int32_t ms) {
    s.Pause = PracticeSettings::PauseMode::Fixed;
    s.PauseMs = ms;
    return s;
}

// A decoder input with a practice stage on an output with a recording device.
struct PracticeRig {
    std::vector<uint8_t> mp3;
    std::unique_ptr<MemoryStreamClass> stream;
    Decoded reference;
    PracticeStage stage;
    TWMIn input;
    TDXAudioOut out;
    // Non-owning: the output owns the device once CreateDevice has taken the unique_ptr.
    RecordingSoundDevice* device = nullptr;
    int doneCount = 0;

    // mp3 is declared before stream, so the bytes exist when the stream is built from them.
    explicit PracticeRig(const std::string& name)
        : mp3(ReadFixtureBytes(name)), stream(StreamOf(mp3)) {
        reference = ReferenceDecode(mp3);
        auto recording = std::make_unique<RecordingSoundDevice>();
        device = recording.get();
        out.CreateDevice(std::move(recording));
        out.OnDone = [this](AudioOutputClass&) { ++doneCount; };
        // The stage and stream are attached before OpenSource, and the input goes to the output
        // only once it is open.
        input.SetPracticeStage(&stage);
        input.SetStream(stream.get());
        input.OpenSource();
        out.SetInput(&input);
    }

    // Two bytes per sample per channel, so a stereo frame takes 4 bytes and a mono frame 2.
    int64_t FrameBytes() const { return reference.Channels * 2; }
    // Converts both times to frame positions at the reference rate and subtracts, the same way
    // Range cuts the reference bytes.
    int64_t Frames(int64_t start, int64_t end) const {
        return FrameAt(end, reference.Rate) - FrameAt(start, reference.Rate);
    }
    std::vector<uint8_t> Range(int64_t start, int64_t end) const {
        return reference.Bytes(FrameAt(start, reference.Rate), FrameAt(end, reference.Rate));
    }
    void Start(int64_t start, int64_t end, int loops) {
        input.StartTime = start;
        input.EndTime = end;
        // Keeps the stage's tempo and pause and changes only the loop count, because SetPractice
        // passes tempo and pause on to the stage and default settings would overwrite them.
        PracticeSettings practice = stage.Settings();
        practice.LoopCount = loops;
        input.SetPractice(practice);
        out.Run();
    }
    void PlayAll() {
        // 2^40 bytes is far more than any run here plays; the wait afterwards is for OnDone to be
        // delivered on this thread.
        PlayOut(out, *device, int64_t{1} << 40);
        ASSERT_TRUE(PumpUntil([&] { return doneCount >= 1; }));
    }
    int64_t PauseBytes(int32_t ms) const {
        // Multiplies before dividing so no fraction of a millisecond is lost: 250 ms at 48,000 Hz
        // stereo is 250 × 48,000 / 1000 = 12,000 frames, or 48,000 bytes.
        return int64_t{ms} * reference.Rate / 1000 * FrameBytes();
    }
};

bool AllZero(const std::vector<uint8_t>& bytes, int64_t from, int64_t count) {
    // Checks the bytes from from up to from + count; the caller must keep that range inside the
    // vector.
    return std::all_of(bytes.begin() + from, bytes.begin() + from + count,
                       [](uint8_t b) { return b == 0; });
}

// The pass holds sound up to its very end: the sentence is not cut short.
bool EndsWithSound(const std::vector<uint8_t>& bytes, int64_t passEnd, int64_t tailBytes) {
    // True when the last tailBytes before passEnd hold any non-zero byte.
    return !AllZero(bytes, passEnd - tailBytes, tailBytes);
}

TEST(PracticeSettings, TempoPauseAndLadderRules) {
    PracticeSettings s;
    s.LadderSteps = {75, 90, 100};
    s.TempoPercent = 80;
    // With the ladder off, every pass uses TempoPercent and the steps are ignored.
    EXPECT_EQ(s.TempoForPass(0), 80);
    s.LadderOn = true;
    // Pass n uses step n, and every pass after the last step keeps that step, even pass 40.
    for (auto [pass, tempo] : {std::pair{0, 75}, {1, 90}, {2, 100}, {3, 100}, {40, 100}})
        EXPECT_EQ(s.TempoForPass(pass), tempo) << pass;
    s.LadderSteps.clear();
    // An empty ladder falls back to TempoPercent even with the ladder on.
    EXPECT_EQ(s.TempoForPass(2), 80);

    // Rounds to the nearest multiple of 5 and clamps to 50..150: 77 gives 75, 78 gives 80, and
    // 1000 and -5 give the two ends.
    for (auto [in, snapped] : {std::pair{0, 50},
                               {49, 50},
                               {77, 75},
                               {78, 80},
                               {100, 100},
                               {151, 150},
                               {1000, 150},
                               {-5, 50}})
        EXPECT_EQ(PracticeSettings::SnapTempo(in), snapped) << in;

    // frames × 100 / tempo, rounded: 48,000 at 75 gives exactly 64,000; 1000 at 150 is 666.7,
    // giving 667; 1001 at 90 is 1112.2, giving 1112.
    EXPECT_EQ(PracticeSettings::StretchedFrames(48'000, 75), 64'000);
    EXPECT_EQ(PracticeSettings::StretchedFrames(1'000, 150), 667);
    EXPECT_EQ(PracticeSettings::StretchedFrames(1'001, 90), 1'112);

    s.Pause = PracticeSettings::PauseMode::Fixed;
    s.PauseMs = 1'500;
    // A fixed pause ignores what was played: 1500 ms × 44,100 / 1000 = 66,150 frames.
    EXPECT_EQ(s.PauseFrames(999, 44'100), 66'150);
    s.Pause = PracticeSettings::PauseMode::Proportional;
    s.PausePercent = 50;
    // A proportional pause scales the frames played: half of 1001 is 500.5, which gives 500.
    EXPECT_EQ(s.PauseFrames(1'001, 44'100), 500);
    s.Pause = PracticeSettings::PauseMode::None;
    EXPECT_EQ(s.PauseFrames(1'001, 44'100), 0);

    PracticeSettings wild;
    wild.TempoPercent = 3;
    wild.LadderSteps = std::vector<int32_t>(20, 999);
    wild.Pause = static_cast<PracticeSettings::PauseMode>(7);
    wild.PauseMs = 99'999;
    wild.PausePercent = 1;
    wild.LoopCount = -3;
    // Each field is forced into its range: a negative loop count becomes 0, tempo 3 becomes 50,
    // the ladder is cut to kMaxLadderSteps with each 999 clamped to 150, an unknown pause mode
    // becomes None, PauseMs is capped at 10,000 and PausePercent is raised to 50.
    const PracticeSettings n = wild.Normalized();
    EXPECT_EQ(n.LoopCount, 0);
    EXPECT_EQ(n.TempoPercent, 50);
    EXPECT_EQ(n.LadderSteps, std::vector<int32_t>(PracticeSettings::kMaxLadderSteps, 150));
    EXPECT_EQ(n.Pause, PracticeSettings::PauseMode::None);
    EXPECT_EQ(n.PauseMs, 10'000);
    EXPECT_EQ(n.PausePercent, 50);
}

// The input takes the loop count, tempo and pause in one call and hands
// tempo and pause on to its practice stage, normalised.
TEST(PracticeSettings, TheInputsOneSetterReachesTheStage) {
    PracticeStage stage;
    TWMIn input;
    input.SetPracticeStage(&stage);
    PracticeSettings settings;
    settings.LoopCount = 3;
    settings.TempoPercent = 77;
    settings.Pause = PracticeSettings::PauseMode::Fixed;
    input.SetPractice(settings);
    EXPECT_EQ(input.LoopCount(), 3);
    EXPECT_EQ(input.Practice(), settings.Normalized());
    // The stage receives the normalised tempo: 77 snapped to 75.
    EXPECT_EQ(stage.Settings().TempoPercent, 75);
    EXPECT_EQ(stage.Settings().Pause, PracticeSettings::PauseMode::Fixed);
    input.SetPracticeStage(nullptr);
}

TEST(PracticeSettings, LadderTextAndTempoKeys) {
    using Steps = std::vector<int32_t>;
    // Accepted text uses spaces, commas or arrows between values that lie on the 0.05 grid from
    // 0.5 to 1.5. Empty text, letters, values off the grid or out of range, malformed or
    // overflowing numbers and a nine-step list all give nullopt.
    const std::vector<std::pair<const char*, std::optional<Steps>>> cases = {
        {"0.75 0.9 1.0", Steps{75, 90, 100}},
        {"0.75, 0.9,1", Steps{75, 90, 100}},
        {"0.5\xe2\x86\x92.85->1.50", Steps{50, 85, 150}},
        {"1.00", Steps{100}},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"0.45", std::nullopt},
        {"1.55", std::nullopt},
        {"0.77", std::nullopt},
        {"0.755", std::nullopt},
        {"1..0", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1 1 1 1 1 1 1 1 1", std::nullopt},
    };
    for (const auto& [text, steps] : cases)
        EXPECT_EQ(PracticeSettings::ParseLadder(text), steps) << text;
    // Each percent is printed divided by 100, keeping one decimal for whole numbers.
    EXPECT_EQ(PracticeSettings::FormatLadder({50, 75, 90, 100, 105, 150}),
              "0.5 0.75 0.9 1.0 1.05 1.5");
    EXPECT_EQ(PracticeSettings::ParseLadder(PracticeSettings::FormatLadder({55, 95, 145})),
              (Steps{55, 95, 145}));

    PracticeSettings s;
    s.TempoPercent = 55;
    // StepTempo moves by 5 and returns false when it is already at the limit and nothing changes.
    EXPECT_TRUE(s.StepTempo(-1));
    EXPECT_EQ(s.TempoPercent, 50);
    EXPECT_FALSE(s.StepTempo(-1));
    EXPECT_TRUE(s.StepTempo(+1));
    EXPECT_EQ(s.TempoPercent, 55);
    s.LadderOn = true;
    s.LadderSteps = {75, 145, 150};
    // With the ladder on, every step moves and TempoPercent is left alone; 145 reaches 150, while
    // 150 stays clamped, and the call still returns true because a step changed.
    EXPECT_TRUE(s.StepTempo(+1));
    EXPECT_EQ(s.LadderSteps, (Steps{80, 150, 150}));
    EXPECT_EQ(s.TempoPercent, 55);
}

struct TempoCase {
    const char* file;
    int32_t tempo;
};

class StretchedPasses : public ::testing::TestWithParam<TempoCase> {};

// Each pass lasts exactly round(frames x 100 / tempo) frames, ends with the
// whole sentence, is followed by exactly the pause's silence, and keeps its
// pitch; at 1.0x the pass is the decoded range byte for byte.
TEST_P(StretchedPasses, EveryPassHasItsExactLengthAndPitch) {
    const TempoCase c = GetParam();
    PracticeRig rig(c.file);
    constexpr int32_t kPauseMs = 250;
    rig.stage.SetSettings(WithFixedPause(Tempo(c.tempo), kPauseMs));
    const int64_t start = 1 * kSecond;
    const int64_t end = 3 * kSecond;
    rig.Start(start, end, 2);
    rig.PlayAll();

    // For example 2 s at 48 kHz is 96,000 frames, and at tempo 75 that becomes 128,000 frames.
    const int64_t passBytes =
        PracticeSettings::StretchedFrames(rig.Frames(start, end), c.tempo) * rig.FrameBytes();
    const int64_t pauseBytes = rig.PauseBytes(kPauseMs);
    const auto played = rig.device->Played();
    // Exactly two passes, each followed by its pause, with nothing extra.
    ASSERT_EQ(static_cast<int64_t>(played.size()), 2 * (passBytes + pauseBytes));
    EXPECT_EQ(GapBytes(*rig.device), 0);
    const auto samples = AsSamples(played);
    for (int64_t pass = 0; pass < 2; ++pass) {
        const int64_t at = pass * (passBytes + pauseBytes);
        EXPECT_TRUE(AllZero(played, at + passBytes, pauseBytes)) << pass;
        // The tail checked is one millisecond of frames (Rate / 1000), so a pass cut short by even
        // a little fails.
        EXPECT_TRUE(
            EndsWithSound(played, at + passBytes, rig.FrameBytes() * rig.reference.Rate / 1000))
            << pass;
        // At tempo 100 the stage must leave the samples unchanged.
        if (c.tempo == 100) {
            const auto range = rig.Range(start, end);
            EXPECT_TRUE(std::equal(range.begin(), range.end(), played.begin() + at)) << pass;
        }
        // Source 1.1 s to 1.4 s sounds at 500 Hz on the left channel (the
        // fixture's third half-second), wherever the stretch puts it.
        const int64_t frameAt = at / rig.FrameBytes();
        // The tone starts 0.1 s into the range (1.1 s minus the 1 s start), and both that offset
        // and the 0.3 s window stretch by 100 / tempo; at 50 they become 0.2 s and 0.6 s.
        const int64_t from = frameAt + rig.reference.Rate / 10 * 100 / c.tempo;
        const int64_t frames = rig.reference.Rate * 3 / 10 * 100 / c.tempo;
        EXPECT_NEAR(
            EstimatePitch(samples, rig.reference.Channels, 0, from, frames, rig.reference.Rate),
            500.0, 10.0)
            << pass;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tempos, StretchedPasses,
    ::testing::Values(TempoCase{"vbr48-stereo.mp3", 50}, TempoCase{"vbr48-stereo.mp3", 75},
                      TempoCase{"vbr48-stereo.mp3", 100}, TempoCase{"vbr48-stereo.mp3", 135},
                      TempoCase{"cbr48-mono.mp3", 75}, TempoCase{"cbr48-mono.mp3", 90},
                      TempoCase{"cbr48-mono.mp3", 150}, TempoCase{"cbr44-stereo.mp3", 85},
                      TempoCase{"cbr22-mono.mp3", 60}));

// With the stage in place and nothing to do, a run is byte for byte what it
// is without the stage: three passes back to back.
TEST(Practice, AtNormalTempoWithoutPauseTheRunIsUntouched) {
    PracticeRig rig("vbr44-stereo.mp3");
    // Plays 0.5 s to 2.5 s three times with default stage settings.
    rig.Start(5'000'000, 25'000'000, 3);
    rig.PlayAll();
    EXPECT_TRUE(rig.device->Played() == Repeat(rig.Range(5'000'000, 25'000'000), 3));
    EXPECT_EQ(rig.doneCount, 1);
}

// A stretched run starts with a short block so that it starts as promptly as
// a plain one; a plain run keeps whole blocks.
TEST(Practice, AStretchedRunStartsWithAShortBlock) {
    PracticeRig rig("vbr48-stereo.mp3");
    const uint32_t block = rig.out.BufferBytes();
    // Whether the first block is short follows the first pass's tempo: whole for a plain run, 8192
    // × 4 bytes at 75, and whole again for a ladder whose first step is 100.
    EXPECT_EQ(rig.input.FirstBlockBytes(block), block);
    rig.stage.SetSettings(Tempo(75));
    EXPECT_EQ(rig.input.FirstBlockBytes(block), 8192u * 4);
    PracticeSettings ladder;
    ladder.LadderOn = true;
    ladder.LadderSteps = {100, 75};
    rig.stage.SetSettings(ladder);
    EXPECT_EQ(rig.input.FirstBlockBytes(block), block);
}

// A ladder 75 -> 90 -> 100 over four passes, each followed by a pause as long
// as what was just played.
TEST(Practice, TheLadderStepsUpPassByPassAndHoldsItsLastStep) {
    PracticeRig rig("cbr44-stereo.mp3");
    PracticeSettings s;
    s.LadderOn = true;
    s.LadderSteps = {75, 90, 100};
    // A proportional pause at 100 percent lasts as long as the pass just played, so each pass
    // takes twice its own length.
    s.Pause = PracticeSettings::PauseMode::Proportional;
    s.PausePercent = 100;
    rig.stage.SetSettings(s);
    const int64_t start = 5'000'000;
    const int64_t end = 20'000'000;
    rig.Start(start, end, 4);
    rig.PlayAll();

    const int64_t frames = rig.Frames(start, end);
    const auto range = rig.Range(start, end);
    const auto played = rig.device->Played();
    int64_t at = 0;
    for (int32_t tempo : {75, 90, 100, 100}) {
        const int64_t passBytes =
            PracticeSettings::StretchedFrames(frames, tempo) * rig.FrameBytes();
        // There must be room for the pass and its equally long pause.
        ASSERT_LE(at + 2 * passBytes, static_cast<int64_t>(played.size())) << tempo;
        if (tempo == 100) {
            EXPECT_TRUE(std::equal(range.begin(), range.end(), played.begin() + at));
        }
        EXPECT_TRUE(AllZero(played, at + passBytes, passBytes)) << tempo;
        at += 2 * passBytes;
    }
    // Nothing may follow the fourth pause.
    EXPECT_EQ(at, static_cast<int64_t>(played.size()));
    EXPECT_EQ(rig.doneCount, 1);
}

// A change while a pass plays leaves that pass (and its pause) alone and
// shapes the next one.
TEST(Practice, AChangeDuringAPassAppliesFromTheNextPass) {
    PracticeRig rig("long83-mono.mp3");
    const int64_t start = 10 * kSecond;
    const int64_t end = 20 * kSecond;
    rig.Start(start, end, 3);
    // Plays half a second of bytes, well inside the 10 s first pass, before changing the settings.
    PlayOut(rig.out, *rig.device, rig.reference.Rate * rig.FrameBytes() / 2);
    rig.stage.SetSettings(WithFixedPause(Tempo(75), 1'000));
    rig.PlayAll();

    // Mono decodes may differ by one in a value after a seek: take the
    // unshaped pass from the same decoder.
    PracticeRig plain("long83-mono.mp3");
    // The reference pass comes from the same decoder path, played once without shaping.
    plain.Start(start, end, 1);
    plain.PlayAll();
    const auto range = plain.device->Played();
    ASSERT_EQ(static_cast<int64_t>(range.size()), rig.Frames(start, end) * rig.FrameBytes());
    const int64_t stretched =
        PracticeSettings::StretchedFrames(rig.Frames(start, end), 75) * rig.FrameBytes();
    const int64_t pause = rig.PauseBytes(1'000);
    const auto played = rig.device->Played();
    // The first pass keeps its plain length with no pause, then two passes at 75 follow, each with
    // its 1 s pause.
    ASSERT_EQ(static_cast<int64_t>(played.size()),
              static_cast<int64_t>(range.size()) + 2 * (stretched + pause));
    EXPECT_TRUE(std::equal(range.begin(), range.end(), played.begin()));
    const auto at = static_cast<int64_t>(range.size());
    EXPECT_TRUE(AllZero(played, at + stretched, pause));
    EXPECT_TRUE(AllZero(played, at + 2 * stretched + pause, pause));
    // The second shaped pass holds sound, not just silence.
    EXPECT_FALSE(AllZero(played, at + stretched + pause, stretched));
}

struct InterruptCase {
    const char* where;
    // Where to pause, as a share of the first pass and its pause, in 1/100.
    int64_t percent;
};

class PauseInsideAPass : public ::testing::TestWithParam<InterruptCase> {};

// Pausing and resuming inside a stretched pass or inside its silence changes
// nothing of what is played.
TEST_P(PauseInsideAPass, ResumeContinuesExactly) {
    const InterruptCase c = GetParam();
    const auto settings = WithFixedPause(Tempo(75), 800);
    PracticeRig plain("vbr48-stereo.mp3");
    plain.stage.SetSettings(settings);
    plain.Start(kSecond, 3 * kSecond, 2);
    plain.PlayAll();
    const auto expected = plain.device->Played();

    PracticeRig rig("vbr48-stereo.mp3");
    rig.stage.SetSettings(settings);
    rig.Start(kSecond, 3 * kSecond, 2);
    const int64_t firstPass = static_cast<int64_t>(expected.size()) / 2;
    // Rounds the stopping point down to a multiple of 4 bytes so it lands on a frame boundary.
    // Half the expected bytes is one pass plus its pause: 2 s at 75 is 2.67 s and 0.8 s of silence
    // makes 3.47 s, so 30 percent (1.04 s) falls in the pass and 90 percent (3.12 s) in the
    // silence.
    PlayOut(rig.out, *rig.device, firstPass * c.percent / 100 / 4 * 4, 4096);
    ASSERT_EQ(rig.out.Status(), AudioStatus::Playing);
    rig.out.Pause();
    ASSERT_EQ(rig.out.Status(), AudioStatus::Paused);
    const auto held = rig.device->Played().size();
    // Moving the device clock while paused must play nothing more.
    rig.device->Advance(96'000);
    EXPECT_EQ(rig.device->Played().size(), held);
    rig.out.Resume();
    rig.PlayAll();
    EXPECT_TRUE(rig.device->Played() == expected);
}

INSTANTIATE_TEST_SUITE_P(Places, PauseInsideAPass,
                         ::testing::Values(InterruptCase{"stretched pass", 30},
                                           InterruptCase{"silence", 90}));

// Stop inside a stretched pass or inside its silence ends the run at once
// without OnDone; the next run starts again at the ladder's first step.
TEST(Practice, StopInsideAPassOrItsSilenceAndTheNextRunStartsAfresh) {
    for (const bool inSilence : {false, true}) {
        PracticeRig rig("cbr48-mono.mp3");
        // With the ladder, the first pass plays at 50, so 1 s of source lasts 2 s, followed by a 2
        // s pause.
        PracticeSettings s = WithFixedPause(Tempo(100), 2'000);
        s.LadderOn = true;
        s.LadderSteps = {50, 100};
        rig.stage.SetSettings(s);
        const int64_t frames = rig.Frames(0, kSecond);
        const int64_t firstPass = PracticeSettings::StretchedFrames(frames, 50) * rig.FrameBytes();
        rig.Start(0, kSecond, 3);
        // Stops either 0.5 s into the pause or halfway through the first pass.
        PlayOut(rig.out, *rig.device, inSilence ? firstPass + rig.PauseBytes(500) : firstPass / 2);
        rig.out.Stop(false);
        EXPECT_EQ(rig.out.Status(), AudioStatus::Idle);
        const auto before = rig.device->Played();
        if (inSilence) {
            // Anything played after the pass must be part of the silence.
            EXPECT_TRUE(
                AllZero(before, firstPass, static_cast<int64_t>(before.size()) - firstPass));
        } else {
            EXPECT_LE(static_cast<int64_t>(before.size()), firstPass);
        }

        // The new single-loop run starts again at the ladder's first step, 50, so it adds one 2 s
        // pass and its pause. doneCount being 1 shows the stopped run never fired OnDone.
        rig.Start(0, kSecond, 1);
        rig.PlayAll();
        EXPECT_EQ(rig.doneCount, 1);
        const auto after = rig.device->Played();
        EXPECT_EQ(static_cast<int64_t>(after.size()),
                  static_cast<int64_t>(before.size()) + firstPass + rig.PauseBytes(2'000))
            << inSilence;
    }
}

} // namespace
} // namespace vorel::test
