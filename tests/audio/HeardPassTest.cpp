#include "AudioTestSupport.h"
#include "audio/PracticeSettings.h"
#include "audio/PracticeStage.h"
#include "audio/TAuThread.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <ostream>

namespace vorel::test {
namespace {

constexpr int64_t kSecond = 10'000'000;
// Less than any pass below, so that no pass can be skipped between steps.
constexpr uint32_t kStepBytes = 30'000;

struct PassCase {
    const char* name;
    int64_t start;
    int64_t end;
    int loops;
    // Nullopt: the input plays without a practice stage.
    std::optional<PracticeSettings> practice;
    // Passes to listen to (for loops 0, until stopped).
    int heard;
};

void PrintTo(const PassCase& c, std::ostream* os) {
    *os << c.name;
}

PracticeSettings SlowWithPause() {
    PracticeSettings s;
    s.TempoPercent = 75;
    s.Pause = PracticeSettings::PauseMode::Fixed;
    s.PauseMs = 500;
    return s;
}

// A decoder input on an output with a recording device whose clock the test
// moves, and the passes the output reported on the main thread.
struct PassRig {
    std::vector<uint8_t> mp3 = ReadFixtureBytes("cbr44-stereo.mp3");
    std::unique_ptr<MemoryStreamClass> stream = StreamOf(mp3);
    Decoded reference = ReferenceDecode(mp3);
    PracticeStage stage;
    TWMIn input;
    TDXAudioOut out;
    RecordingSoundDevice* device = nullptr;
    std::vector<int32_t> reported;

    explicit PassRig(const PassCase& c) {
        auto recording = std::make_unique<RecordingSoundDevice>();
        device = recording.get();
        out.CreateDevice(std::move(recording));
        out.OnPass = [this](AudioOutputClass&, int32_t pass) { reported.push_back(pass); };
        if (c.practice) {
            stage.SetSettings(*c.practice);
            input.SetPracticeStage(&stage);
        }
        input.SetStream(stream.get());
        input.OpenSource();
        out.SetInput(&input);
        input.StartTime = c.start;
        input.EndTime = c.end;
        PracticeSettings practice = c.practice.value_or(PracticeSettings{});
        practice.LoopCount = c.loops;
        input.SetPractice(practice);
    }

    // Bytes the device plays for one pass and the silence after it.
    int64_t PassBytes(const PassCase& c) const {
        const int64_t frameBytes = int64_t{reference.Channels} * 2;
        const int64_t frames = FrameAt(c.end, reference.Rate) - FrameAt(c.start, reference.Rate);
        if (!c.practice)
            return frames * frameBytes;
        const int64_t played = PracticeSettings::StretchedFrames(frames, c.practice->TempoPercent);
        return (played + c.practice->PauseFrames(played, reference.Rate)) * frameBytes;
    }
    bool Parked() { return !out.Busy() && out.Worker()->IsParked(); }
};

class HeardPasses : public ::testing::TestWithParam<PassCase> {};

// Whatever the decoder has read ahead, the pass reported is the one whose
// samples the device has just played, at every step of the clock, across
// the gapless switches from one pass to the next and between buffers.
TEST_P(HeardPasses, ThePassReportedIsThePassOfTheSamplesPlaying) {
    const PassCase c = GetParam();
    PassRig rig(c);
    const int64_t passBytes = rig.PassBytes(c);
    ASSERT_GT(passBytes, int64_t{kStepBytes});
    rig.out.Run();
    const int64_t listen = passBytes * c.heard;
    while (rig.device->ClockBytes() < listen) {
        ASSERT_TRUE(WaitForWorker(rig.out, *rig.device));
        if (rig.Parked())
            break;
        rig.device->Advance(kStepBytes);
        const int64_t clock = std::min(rig.device->ClockBytes(), listen);
        const auto expected = static_cast<int32_t>((clock - 1) / passBytes);
        ASSERT_TRUE(
            PumpUntil([&] { return !rig.reported.empty() && rig.reported.back() == expected; },
                      std::chrono::seconds(3)))
            << "at byte " << clock << " heard pass " << expected << ", reported "
            << (rig.reported.empty() ? -1 : rig.reported.back());
    }
    rig.out.Stop(false);
    // Each pass once, in order, none reported before it was heard.
    std::vector<int32_t> each(static_cast<std::size_t>(c.heard));
    std::iota(each.begin(), each.end(), 0);
    EXPECT_EQ(rig.reported, each);
}

INSTANTIATE_TEST_SUITE_P(Runs, HeardPasses,
                         ::testing::Values(PassCase{"three passes as decoded", 1 * kSecond,
                                                    3 * kSecond, 3, std::nullopt, 3},
                                           PassCase{"slower with a pause after each", 1 * kSecond,
                                                    3 * kSecond, 2, SlowWithPause(), 2},
                                           PassCase{"repeated until stopped", 2 * kSecond,
                                                    3 * kSecond, 0, std::nullopt, 4}),
                         [](const ::testing::TestParamInfo<PassCase>& param) {
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// A new run starts counting afresh: its first pass is reported even though
// the run before ended on the same pass number.
TEST(HeardPasses, EveryRunReportsItsFirstPass) {
    const PassCase c{"", 1 * kSecond, 2 * kSecond, 1, std::nullopt, 1};
    PassRig rig(c);
    for (int run = 1; run <= 2; ++run) {
        rig.out.Run();
        PlayOut(rig.out, *rig.device, int64_t{1} << 30);
        ASSERT_TRUE(PumpUntil([&] { return rig.Parked(); }));
        ASSERT_TRUE(PumpUntil([&] { return static_cast<int>(rig.reported.size()) == run; }));
    }
    EXPECT_EQ(rig.reported, (std::vector<int32_t>{0, 0}));
}

} // namespace
} // namespace vorel::test
