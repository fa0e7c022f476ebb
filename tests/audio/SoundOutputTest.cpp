/*
 * Drives TDXAudioOut through a RecordingSoundDevice whose clock the test moves by hand, and checks
 * byte for byte what reaches the device against a reference decode. Rig wires a decoder input, the
 * output and the device together. Its Play sets the range and loop count, starts the run and plays
 * up to a byte budget. Further cases cover pause, stop and OnDone ordering, and the errors raised
 * by Run, Pause and SetInput. The rest check the format record handed to the device and the event
 * thread shared by all outputs.
 */
#include "AudioTestSupport.h"
#include "audio/EAuException.h"
#include "audio/TAuThread.h"
#include "audio/TDXAudioOut.h"
#include "audio/TEventHandler.h"
#include "audio/TWMIn.h"
#include "foundation/Exception.h"
#include "foundation/MainThreadQueue.h"
#include "foundation/TextCodec.h"

#include <gtest/gtest.h>

namespace vorel::test {
namespace {

// Times are in 100 ns units, so 10'000'000 is one second.
constexpr int64_t kSecond = 10'000'000;
constexpr uint32_t kBlockFrames = TDXAudioOut::kBufferFrames;

// An output on a recording device with a decoder input attached.
struct Rig {
    std::vector<uint8_t> mp3;
    std::unique_ptr<MemoryStreamClass> stream;
    Decoded reference;
    TWMIn input;
    TDXAudioOut out;
    // Points at the device that out owns after CreateDevice, so it is valid only while out lives.
    RecordingSoundDevice* device = nullptr;
    int doneCount = 0;

    // mp3 is declared before stream, so it is already filled when StreamOf reads it.
    explicit Rig(const std::string& name) : mp3(ReadFixtureBytes(name)), stream(StreamOf(mp3)) {
        reference = ReferenceDecode(mp3);
        auto recording = std::make_unique<RecordingSoundDevice>();
        device = recording.get();
        out.CreateDevice(std::move(recording));
        out.OnDone = [this](AudioOutputClass&) { ++doneCount; };
        input.SetStream(stream.get());
        input.OpenSource();
        out.SetInput(&input);
    }

    int FrameBytes() const { return reference.Channels * 2; }
    std::vector<uint8_t> Range(int64_t start, int64_t end) const {
        // An end of 0 means the whole source, up to the reference's last frame.
        const int64_t last = end == 0 ? reference.Frames() : FrameAt(end, reference.Rate);
        return reference.Bytes(FrameAt(start, reference.Rate), last);
    }
    // The default budget of 2^40 bytes is far above any fixture, so in practice the run's own end
    // bounds PlayOut.
    void Play(int64_t start, int64_t end, int loops, int64_t maxBytes = int64_t{1} << 40) {
        input.StartTime = start;
        input.EndTime = end;
        input.SetPractice(PracticeSettings{.LoopCount = loops});
        out.Run();
        PlayOut(out, *device, maxBytes);
    }
    bool WaitDone(int count) {
        return PumpUntil([&] { return doneCount >= count; });
    }
};

struct LoopCase {
    const char* file;
    int64_t start;
    int64_t end;
    int loops;
};

class GaplessRuns : public ::testing::TestWithParam<LoopCase> {};

// The device receives the decoded range LoopCount times, sample for sample,
// across buffer switches and repetitions, with no silence in between and
// nothing after the end.
TEST_P(GaplessRuns, TheDevicePlaysTheRangeRepeatedExactly) {
    const LoopCase c = GetParam();
    Rig rig(c.file);
    rig.Play(c.start, c.end, c.loops);
    ASSERT_TRUE(rig.WaitDone(1));
    // Repeat concatenates the range loops times, so a gap or an extra block would already change
    // the size checked first.
    const auto expected = Repeat(rig.Range(c.start, c.end), c.loops);
    const auto played = rig.device->Played();
    ASSERT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected);
    EXPECT_EQ(GapBytes(*rig.device), 0);
    // Nothing follows once the run has ended.
    rig.device->Advance(100000);
    // Advance rendered 100000 more bytes, but silence adds nothing to Played, so the size must
    // stay the same.
    EXPECT_EQ(rig.device->Played().size(), expected.size());
    EXPECT_EQ(rig.doneCount, 1);
    EXPECT_EQ(rig.out.Status(), AudioStatus::Idle);
}

INSTANTIATE_TEST_SUITE_P(Ranges, GaplessRuns,
                         ::testing::Values(
                             // 2 s three times: one run of 6 s.
                             LoopCase{"cbr44-stereo.mp3", 10'000'000, 30'000'000, 3},
                             LoopCase{"vbr48-stereo.mp3", 5'000'000, 25'000'000, 3},
                             // Shorter than one buffer.
                             LoopCase{"vbr44-stereo.mp3", 12'500'000, 15'000'000, 1},
                             // Exactly two buffers of data (131,072 frames from 0).
                             LoopCase{"cbr44-stereo.mp3", 0, 29'721'542, 1},
                             // Two buffers and a repetition: the second play starts in the
                             // buffer the first one ended in.
                             LoopCase{"cbr44-stereo.mp3", 0, 29'721'542, 2},
                             // Whole file, end 0.
                             LoopCase{"noinfo44-stereo.mp3", 0, 0, 1}));

TEST(SoundOutput, ExactlyTwoBuffersFillBothBuffersCompletely) {
    Rig rig("cbr44-stereo.mp3");
    // 29'721'542 × 44100 / 10^7 is 131072.0002, which rounds down to 131072 frames, two blocks of
    // 65536.
    EXPECT_EQ(FrameAt(29'721'542, 44100), 2 * kBlockFrames);
    rig.Play(0, 29'721'542, 1);
    ASSERT_TRUE(rig.WaitDone(1));
    const auto segments = rig.device->Segments();
    ASSERT_FALSE(segments.empty());
    EXPECT_FALSE(segments.front().Silent);
    // Stereo 16-bit frames take 4 bytes, so the first segment must be sound of 524288 bytes, with
    // no silence ahead of it.
    EXPECT_EQ(segments.front().Bytes, int64_t{2} * kBlockFrames * 4);
}

TEST(SoundOutput, LoopCountZeroRepeatsUntilStop) {
    Rig rig("vbr44-stereo.mp3");
    const auto once = rig.Range(20'000'000, 23'000'000);
    // One pass over 2 s to 2.3 s is 13230 frames or 52920 bytes, so the budget is 185220 bytes:
    // half way through the fourth pass, while the run is still busy.
    const int64_t budget = static_cast<int64_t>(once.size()) * 7 / 2;
    rig.Play(20'000'000, 23'000'000, 0, budget);
    EXPECT_TRUE(rig.out.Busy());
    rig.out.Stop(false);
    const auto played = rig.device->Played();
    ASSERT_EQ(static_cast<int64_t>(played.size()), budget);
    const auto expected = Repeat(once, 4);
    // played must be a prefix of four passes, cut where the budget ran out.
    EXPECT_TRUE(std::equal(played.begin(), played.end(), expected.begin()));
    EXPECT_EQ(GapBytes(*rig.device), 0);
}

TEST(SoundOutput, AWaitingStopSilencesAtOnceAndRaisesNoOnDone) {
    Rig rig("cbr44-stereo.mp3");
    // The budget is 50000 stereo frames, so the run is still going when Stop arrives.
    rig.Play(0, 0, 1, 50000 * 4);
    rig.out.Stop(false);
    EXPECT_EQ(rig.out.Status(), AudioStatus::Idle);
    const size_t before = rig.device->Played().size();
    rig.device->Advance(200000);
    EXPECT_EQ(rig.device->Played().size(), before);
    // The next run plays at once; its OnDone is the only one delivered.
    rig.Play(10'000'000, 11'000'000, 1);
    ASSERT_TRUE(rig.WaitDone(1));
    // Gives the main-thread queue 50 ms more, so a late OnDone from the stopped run would show up
    // in doneCount.
    MainThreadQueue::CheckSynchronize(std::chrono::milliseconds(50));
    EXPECT_EQ(rig.doneCount, 1);
    const auto played = rig.device->Played();
    const auto second = rig.Range(10'000'000, 11'000'000);
    ASSERT_GE(played.size(), second.size());
    EXPECT_TRUE(
        std::equal(second.begin(), second.end(), played.end() - static_cast<long>(second.size())));
}

TEST(SoundOutput, APendingOnDoneIsDiscardedWhenTheNextParagraphStartsAtOnce) {
    Rig rig("cbr48-mono.mp3");
    rig.input.StartTime = 0;
    rig.input.EndTime = 2'000'000;
    rig.out.Run();
    // Play to the end without serving the main thread: OnDone stays pending.
    while (rig.out.Busy() || !rig.out.Worker()->IsParked()) {
        if (rig.device->WorkerWaiting())
            rig.device->Advance(4096);
    }
    rig.out.Stop(false);
    rig.Play(5'000'000, 6'000'000, 1);
    ASSERT_TRUE(rig.WaitDone(1));
    MainThreadQueue::CheckSynchronize(std::chrono::milliseconds(50));
    EXPECT_EQ(rig.doneCount, 1);
}

TEST(SoundOutput, AnOnDoneHandlerMayStartTheNextRunAtOnce) {
    Rig rig("cbr48-mono.mp3");
    bool busyInHandler = true;
    rig.out.OnDone = [&](AudioOutputClass& sender) {
        ++rig.doneCount;
        if (rig.doneCount == 1) {
            // busyInHandler starts true, so the check below fails unless the handler ran and saw
            // Busy false; Run throws while the output is busy.
            busyInHandler = sender.Busy();
            rig.input.StartTime = 30'000'000;
            rig.input.EndTime = 31'000'000;
            sender.Run();
        }
    };
    rig.Play(10'000'000, 11'000'000, 1);
    ASSERT_TRUE(rig.WaitDone(1));
    EXPECT_FALSE(busyInHandler);
    PlayOut(rig.out, *rig.device, int64_t{1} << 40);
    ASSERT_TRUE(rig.WaitDone(2));
    std::vector<uint8_t> expected = rig.Range(10'000'000, 11'000'000);
    const auto second = rig.Range(30'000'000, 31'000'000);
    expected.insert(expected.end(), second.begin(), second.end());
    // Played holds sound bytes only, so silence between the two runs does not affect this
    // comparison.
    EXPECT_TRUE(rig.device->Played() == expected);
}

TEST(SoundOutput, PauseHoldsThePositionAndResumeContinuesFromIt) {
    Rig rig("vbr44-stereo.mp3");
    EXPECT_EQ(rig.out.Status(), AudioStatus::Idle);
    rig.input.StartTime = 5'000'000;
    rig.input.EndTime = 35'000'000;
    rig.out.Run();
    // Pause once inside the first buffer and once in the second.
    for (uint32_t playBytes : {100000u, 300000u}) {
        // At 4 bytes per stereo frame a block is 262144 bytes, which puts 100000 in the first
        // block and 300000 in the second.
        PlayOut(rig.out, *rig.device, playBytes, 8192);
        EXPECT_EQ(rig.out.Status(), AudioStatus::Playing);
        rig.out.Pause();
        EXPECT_EQ(rig.out.Status(), AudioStatus::Paused);
        const size_t held = rig.device->Played().size();
        // While paused, the clock moves on 50000 bytes and nothing may be played.
        rig.device->Advance(50000);
        EXPECT_EQ(rig.device->Played().size(), held);
        rig.out.Resume();
        EXPECT_EQ(rig.out.Status(), AudioStatus::Playing);
    }
    PlayOut(rig.out, *rig.device, int64_t{1} << 40);
    ASSERT_TRUE(rig.WaitDone(1));
    // The pauses must neither drop nor repeat bytes: the whole 0.5 s to 3.5 s range arrives
    // exactly once.
    EXPECT_TRUE(rig.device->Played() == rig.Range(5'000'000, 35'000'000));
}

TEST(SoundOutput, StopWhilePausedEndsTheRun) {
    Rig rig("cbr44-stereo.mp3");
    rig.Play(0, 0, 1, 40000);
    rig.out.Pause();
    ASSERT_EQ(rig.out.Status(), AudioStatus::Paused);
    rig.out.Stop(false);
    EXPECT_EQ(rig.out.Status(), AudioStatus::Idle);
    // Stop clears the range, just as a run that ends by itself does.
    EXPECT_EQ(rig.input.StartTime.load(), 0);
    EXPECT_FALSE(rig.input.Busy());
}

TEST(SoundOutput, PauseOnAnIdleOutputDoesNothing) {
    Rig rig("cbr44-stereo.mp3");
    rig.out.Pause();
    EXPECT_EQ(rig.out.Status(), AudioStatus::Idle);
    rig.Play(0, 1'000'000, 1);
    ASSERT_TRUE(rig.WaitDone(1));
    // After the last block has been stopped.
    rig.out.Pause();
    EXPECT_EQ(rig.out.Status(), AudioStatus::Idle);
    rig.out.Resume();
    EXPECT_EQ(rig.out.Status(), AudioStatus::Idle);
}

TEST(SoundOutput, TheRangeIsClearedAfterARunSoTheNextRunPlaysEverything) {
    Rig rig("cbr22-mono.mp3");
    rig.Play(10'000'000, 12'000'000, 1);
    ASSERT_TRUE(rig.WaitDone(1));
    EXPECT_EQ(rig.input.StartTime.load(), 0);
    EXPECT_EQ(rig.input.EndTime.load(), 0);
    rig.out.Run();
    PlayOut(rig.out, *rig.device, int64_t{1} << 40);
    ASSERT_TRUE(rig.WaitDone(2));
    // Samples holds 16-bit values, so times 2 gives the bytes of the whole source; the second run
    // plays all of it because both times read 0 after the first run.
    EXPECT_EQ(rig.device->Played().size(),
              rig.Range(10'000'000, 12'000'000).size() + rig.reference.Samples.size() * 2);
}

TEST(SoundOutput, StartAtTheEndEndsTheRunAtOnce) {
    Rig rig("cbr44-stereo.mp3");
    // A start past the duration still raises OnDone, with nothing played.
    rig.Play(rig.input.Duration() + kSecond, 0, 1);
    ASSERT_TRUE(rig.WaitDone(1));
    EXPECT_TRUE(rig.device->Played().empty());
    rig.Play(20'000'000, 20'000'000, 1);
    ASSERT_TRUE(rig.WaitDone(2));
    EXPECT_TRUE(rig.device->Played().empty());
}

TEST(SoundOutput, RunRefusesWhileBusyAndWithoutInput) {
    Rig rig("cbr44-stereo.mp3");
    // LoopCount 0 repeats until stopped, so the output is still busy for the second Run.
    rig.input.SetPractice(PracticeSettings{.LoopCount = 0});
    rig.out.Run();
    ASSERT_TRUE(PumpUntil([&] { return rig.out.Busy(); }));
    try {
        rig.out.Run();
        FAIL();
    } catch (const EAuException& e) {
        EXPECT_EQ(e.Message(), "Component is Busy");
    }
    rig.out.Stop(false);

    // An output that has a device but no input.
    TDXAudioOut bare;
    bare.CreateDevice(std::make_unique<RecordingSoundDevice>());
    try {
        bare.Run();
        FAIL();
    } catch (const EAuException& e) {
        EXPECT_EQ(e.Message(), "Input is not assigned");
    }
    EXPECT_EQ(bare.Status(), AudioStatus::Idle);
    try {
        bare.Pause();
        FAIL();
    } catch (const EAuException& e) {
        EXPECT_EQ(e.Message(), "Input is not assigned.");
    }
}

TEST(SoundOutput, AFailureInsideARunIsReportedAndTheRunEnds) {
    PatternInput input(2, 44100, 16, 1'000'000);
    input.FailAfter = 300000;
    TDXAudioOut out;
    auto recording = std::make_unique<RecordingSoundDevice>();
    RecordingSoundDevice& device = *recording;
    out.CreateDevice(std::move(recording));
    int done = 0;
    std::string seen;
    out.OnDone = [&](AudioOutputClass&) { ++done; };
    out.OnThreadException = [&](AudioOutputClass& sender) {
        seen = static_cast<TDXAudioOut&>(sender).ErrorText();
    };
    out.SetInput(&input);
    out.Run();
    PlayOut(out, device, int64_t{1} << 40);
    // A failure still ends the run with one OnDone, and OnThreadException has already seen the
    // error text.
    ASSERT_TRUE(PumpUntil([&] { return done == 1; }));
    EXPECT_EQ(seen, "Pattern read failed");
    EXPECT_EQ(out.ErrorText(), "Pattern read failed");
    EXPECT_FALSE(input.Busy());
    // A new Run clears the previous error text.
    out.Run();
    EXPECT_EQ(out.ErrorText(), "");
    out.Stop(false);
}

struct FormatCase {
    int channels;
    int rate;
    int bits;
    // Shorter initialiser lists are padded with zero bytes up to the array's 40.
    std::array<uint8_t, 40> bytes;
};

class FormatRecords : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatRecords, TheDeviceGetsTheRecordOfTheInputsFormat) {
    const FormatCase c = GetParam();
    PatternInput input(c.channels, c.rate, c.bits, 4096);
    TDXAudioOut out;
    auto recording = std::make_unique<RecordingSoundDevice>();
    RecordingSoundDevice& device = *recording;
    out.CreateDevice(std::move(recording));
    out.SetInput(&input);
    // SetInput passes the input's format to the device exactly once.
    ASSERT_EQ(device.Formats().size(), 1u);
    EXPECT_EQ(device.Formats()[0].Bytes(), c.bytes);
    // Buffers hold kBlockFrames frames: 2 channels of 16 bits give 4 × 65536 = 262144 bytes.
    EXPECT_EQ(out.BufferBytes(), static_cast<uint32_t>(c.channels * c.bits / 8) * kBlockFrames);
    EXPECT_FALSE(input.Busy());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FormatRecords,
    ::testing::Values(
        FormatCase{
            1, 22050, 8, {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0}},
        FormatCase{2, 44100, 16, {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1,
                                  2, 0, 4, 0, 16,   0,    0, 0, 0,    0}},
        FormatCase{6, 48000, 16, {0xFE, 0xFF, 6,    0, 0x80, 0xBB, 0,  0,    0x00, 0xCA,
                                  0x08, 0,    12,   0, 16,   0,    22, 0,    0,    0,
                                  0x3F, 0,    0,    0, 1,    0,    0,  0,    0,    0,
                                  0x10, 0,    0x80, 0, 0,    0xAA, 0,  0x38, 0x9B, 0x71}},
        FormatCase{2, 96000, 24, {0xFE, 0xFF, 2,    0, 0x00, 0x77, 1,  0,    0x00, 0xCA,
                                  0x08, 0,    6,    0, 24,   0,    22, 0,    0,    0,
                                  3,    0,    0,    0, 1,    0,    0,  0,    0,    0,
                                  0x10, 0,    0x80, 0, 0,    0xAA, 0,  0x38, 0x9B, 0x71}}));

TEST(SoundOutput, BufferFailuresRaiseTheirMessages) {
    struct Case {
        // A pointer to the member flag, so the one loop body can set a different failure on each
        // fresh device.
        std::atomic<bool> RecordingSoundDevice::*flag;
        const char* message;
    };
    const Case cases[] = {
        {&RecordingSoundDevice::FailCreate, "Create Buffer Error"},
        {&RecordingSoundDevice::FailLock, "Buffer Lock Error"},
        {&RecordingSoundDevice::FailUnlock, "Buffer UnLock Error"},
        {&RecordingSoundDevice::FailNotify, "Get Buffer Notification Interface Error"}};
    for (const Case& c : cases) {
        PatternInput input(2, 44100, 16, 4096);
        TDXAudioOut out;
        auto recording = std::make_unique<RecordingSoundDevice>();
        ((*recording).*(c.flag)) = true;
        out.CreateDevice(std::move(recording));
        try {
            out.SetInput(&input);
            FAIL() << c.message;
        } catch (const EAuException&) {
            FAIL() << "not an audio engine error: " << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // A failed SetInput must leave the input not busy.
        EXPECT_FALSE(input.Busy());
    }
    // A format of 0 channels makes buffers of 0 bytes.
    PatternInput silent(0, 44100, 16, 0);
    TDXAudioOut out;
    out.CreateDevice(std::make_unique<RecordingSoundDevice>());
    try {
        out.SetInput(&silent);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Create Buffer Error");
    }
}

// A device that cannot be set to the input's format would play it at the
// wrong speed: the input is refused with a clear error and nothing plays.
TEST(SoundOutput, ARefusedFormatRefusesTheInput) {
    PatternInput input(1, 22050, 16, 30000);
    TDXAudioOut out;
    auto recording = std::make_unique<RecordingSoundDevice>();
    RecordingSoundDevice& device = *recording;
    // Any nonzero result refuses the format.
    device.SetFormatResult = -1;
    out.CreateDevice(std::move(recording));
    try {
        out.SetInput(&input);
        ADD_FAILURE() << "the refused format was accepted";
    } catch (const EAuException& e) {
        EXPECT_EQ(e.Message(), Local("声音设备不支持此音频格式"));
    }
    EXPECT_THROW(out.Run(), EAuException); // no input is attached
    EXPECT_TRUE(device.Played().empty());
    device.SetFormatResult = 0;
    out.SetInput(&input);
    // SetFormat records the format before returning its result, so back() is the record from the
    // second, accepted call.
    EXPECT_EQ(device.Formats().back().SamplesPerSec, 22050u);
}

// A queued main-thread call that fails while the last output goes no longer
// ends the program from a destructor; the failure stays queued for display.
TEST(AudioEngine, AFailingQueuedCallAtShutDownStaysQueued) {
    {
        TDXAudioOut out;
        // Queued while an output is alive, so it is still pending when that output's destructor
        // runs.
        MainThreadQueue::Queue([] { throw Exception("late handler failure"); });
    }
    std::vector<std::string> failures;
    MainThreadQueue::Drain([&](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const Exception& e) {
            failures.push_back(e.Message());
        }
    });
    // The callback receives each failure as an exception_ptr and rethrows it to read the message.
    EXPECT_EQ(failures, std::vector<std::string>{"late handler failure"});
}

TEST(AudioEngine, EveryOutputSharesOneEventThreadWhileAnyLives) {
    // Instance must be null before any output exists, set by the first output, kept while the
    // second comes and goes, and null again once the last is destroyed.
    EXPECT_EQ(TEventHandler::Instance(), nullptr);
    {
        TDXAudioOut first;
        TEventHandler* shared = TEventHandler::Instance();
        ASSERT_NE(shared, nullptr);
        {
            TDXAudioOut second;
            EXPECT_EQ(TEventHandler::Instance(), shared);
        }
        EXPECT_EQ(TEventHandler::Instance(), shared);
    }
    EXPECT_EQ(TEventHandler::Instance(), nullptr);
}

} // namespace
} // namespace vorel::test
