/*
 * Tests for decoding a stretch of lesson audio, for the speaking session's latency measurement,
 * recording, comparing, cancelling and failure handling, and for the take store's latency file.
 * Each test builds a Rig: the lesson MP3 is read by a TWMIn into a TDXAudioOut whose device
 * records what it plays, and a LoopbackCapture microphone hears that device a set number of frames
 * late, optionally with a synthetic voice mixed in. Takes go to a TakeStore in a temporary folder,
 * on the real files or on a FullDiskStorage. No clock runs by itself: Drive advances the device,
 * pumps the microphone and runs the main-thread queue, in that order, until a condition holds.
 */
#include "AudioTestSupport.h"
#include "FullDiskStorage.h"
#include "LoopbackCapture.h"
#include "audio/TWMIn.h"
#include "foundation/Exception.h"
#include "foundation/FileStorage.h"
#include "foundation/MainThreadQueue.h"
#include "foundation/TextCodec.h"
#include "speaking/SentenceAudio.h"
#include "speaking/SpeakingSession.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace vorel::test {
namespace {

namespace fs = std::filesystem;
using Mode = SpeakingSession::Mode;
using Phase = SpeakingSession::Phase;

// One second in the tick unit used by SentenceAudio::Decode, FrameAt and the player's start and
// end times: ten million ticks, so one tick is 100 ns.
constexpr int64_t kSecond = 10'000'000;

// A sine tone of the given frequency and peak amplitude, rounded to 16-bit samples; the count is
// seconds times rate truncated, so 0.3 s at 22050 Hz gives 6615 samples.
std::vector<int16_t> Hum(int rate, double seconds, double hz, double amplitude) {
    std::vector<int16_t> samples;
    for (int64_t i = 0; i < static_cast<int64_t>(seconds * rate); ++i)
        samples.push_back(static_cast<int16_t>(std::lround(
            amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate))));
    return samples;
}

// Views the samples as raw bytes in host order, two per sample, so they can be compared byte for
// byte with what the recording device played.
std::vector<uint8_t> BytesOf(const std::vector<int16_t>& samples) {
    const auto* p = reinterpret_cast<const uint8_t*>(samples.data());
    return {p, p + samples.size() * 2};
}

// The program's output on a recording device with a lesson attached, a
// microphone hearing that device, and a session on both.
struct Rig {
    std::vector<uint8_t> mp3;
    std::unique_ptr<MemoryStreamClass> stream;
    Decoded reference;
    TWMIn lessonIn;
    TDXAudioOut out;
    // Borrowed pointer into the device handed to out in the constructor; out owns it.
    RecordingSoundDevice* device = nullptr;
    // Built after the device exists, because it listens to that device's clock and played bytes.
    std::unique_ptr<LoopbackCapture> mic;
    TempDir dir;
    // Optional replacement storage; when empty, the store writes to the real files.
    std::unique_ptr<FileStorage> disk;
    std::unique_ptr<TakeStore> store;
    std::unique_ptr<SpeakingSession> session;
    std::vector<SpeakingSession::Take> takes;
    std::vector<std::string> failures;
    int doneCount = 0;

    // The order matters: mp3 is filled before stream is built from it, the device must be attached
    // to out before the microphone watches it, and the session needs the microphone, output,
    // lesson input and store all in place.
    Rig(const std::string& fixture, int64_t delayFrames,
        std::unique_ptr<FileStorage> storage = nullptr)
        : mp3(ReadFixtureBytes(fixture)), stream(StreamOf(mp3)), disk(std::move(storage)) {
        reference = ReferenceDecode(mp3);
        auto recording = std::make_unique<RecordingSoundDevice>();
        device = recording.get();
        out.CreateDevice(std::move(recording));
        lessonIn.SetStream(stream.get());
        lessonIn.OpenSource();
        out.SetInput(&lessonIn);
        mic = std::make_unique<LoopbackCapture>(*device, reference.Channels, delayFrames);
        store =
            std::make_unique<TakeStore>(dir.Path().string(), disk ? *disk : FileStorage::Files());
        session = std::make_unique<SpeakingSession>(*mic, out, lessonIn, *store);
        session->OnTake = [this](const SpeakingSession::Take& take) { takes.push_back(take); };
        session->OnFailed = [this](const std::string& text) { failures.push_back(text); };
        // Each finished playback is counted, so tests can check that a whole compare run ends with
        // one done event, and then handed to the session.
        out.OnDone = [this](AudioOutputClass&) {
            ++doneCount;
            session->OutputDone();
        };
    }
    // The session is destroyed before the microphone, output and store it refers to; OnDone is
    // cleared because its lambda would otherwise call through the now empty session pointer.
    ~Rig() {
        session.reset();
        out.OnDone = nullptr;
    }

    // start and end are in ticks; the decode reads the fixture bytes directly, not through the
    // player.
    PcmClip Original(int64_t start, int64_t end) const {
        return SentenceAudio::Decode(mp3, start, end);
    }
    // Every sentence lives under the name "rig", which is the folder the failure tests inspect.
    TakeStore::Sentence Sentence(int64_t start, int64_t end) const { return {"rig", start, end}; }
    // Moves both clocks on, a small step at a time, until pred holds.
    bool Drive(const std::function<bool()>& pred, double maxSeconds = 20) {
        // The step limit is in device bytes: for 44100 Hz stereo and 20 s, 20 × 44100 frames × 4
        // bytes adds 3,528,000 bytes to the current clock.
        const int64_t limit =
            device->ClockBytes() + static_cast<int64_t>(maxSeconds * reference.Rate) * FrameBytes();
        while (!pred()) {
            // Gives up when the limit is passed or when WaitForWorker reports the output worker
            // did not catch up.
            if (device->ClockBytes() > limit || !WaitForWorker(out, *device))
                return false;
            // Moves the device on 256 frames at a time, so the microphone and the session see the
            // sound arrive in small pieces.
            device->Advance(static_cast<uint32_t>(256 * FrameBytes()));
            mic->Pump();
            MainThreadQueue::CheckSynchronize();
        }
        return true;
    }
    // Two bytes per 16-bit sample and channel.
    int FrameBytes() const { return reference.Channels * 2; }
};

TEST(SentenceAudio, DecodesExactlyTheFramesThePlaybackPlays) {
    for (const char* fixture : {"cbr44-stereo.mp3", "cbr22-mono.mp3", "vbr48-stereo.mp3"}) {
        const std::vector<uint8_t> mp3 = ReadFixtureBytes(fixture);
        const Decoded reference = ReferenceDecode(mp3);
        // Decodes from 1 s to 2.5 s of each fixture and compares against the same frames cut out
        // of a straight reference decode.
        const PcmClip clip = SentenceAudio::Decode(mp3, kSecond, 5 * kSecond / 2);
        EXPECT_EQ(clip.Rate, reference.Rate);
        EXPECT_EQ(clip.Channels, reference.Channels);
        // A seek may land one least significant bit off mpg123's straight decode.
        const std::vector<int16_t> expected = AsSamples(reference.Bytes(
            FrameAt(kSecond, reference.Rate), FrameAt(5 * kSecond / 2, reference.Rate)));
        ASSERT_EQ(clip.Samples.size(), expected.size()) << fixture;
        int difference = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            difference = std::max(difference, std::abs(clip.Samples[i] - expected[i]));
        EXPECT_LE(difference, 1) << fixture;
    }
    // A buffer that is not decodable audio must throw rather than return an empty clip.
    EXPECT_THROW(SentenceAudio::Decode(std::vector<uint8_t>(5000, 7), 0, kSecond), Exception);
}

// The microphone hears the original delay frames late and the learner's
// voice at a known moment; the stored take must hold exactly what the
// learner heard and said from the take's start on.
TEST(SpeakingSession, TheTakeLinesUpWithTheOriginalOnceTheLatencyIsTakenOff) {
    struct Case {
        const char* fixture;
        Mode mode;
        int64_t delay;
        int64_t voiceAfter; // frames after the take's start
    };
    const Case cases[] = {
        {"cbr48-mono.mp3", Mode::Shadowing, 0, 300},
        {"cbr48-mono.mp3", Mode::Shadowing, 1234, 2000},
        {"cbr44-stereo.mp3", Mode::Shadowing, 4410, 0},
        {"cbr22-mono.mp3", Mode::After, 777, 500},
        {"cbr44-stereo.mp3", Mode::After, 3000, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " delay " + std::to_string(c.delay));
        Rig rig(c.fixture, c.delay);
        const int rate = rig.reference.Rate;
        const PcmClip original = rig.Original(kSecond, 2 * kSecond);
        const std::vector<int16_t> heard = original.Mono();
        const auto length = static_cast<int64_t>(heard.size());
        const std::vector<int16_t> voice = Hum(rate, 0.3, 180, 3000);
        rig.session->SetMode(c.mode);
        rig.session->Record(original, rig.Sentence(kSecond, 2 * kSecond));
        EXPECT_EQ(rig.session->CurrentPhase(), Phase::Measuring);
        ASSERT_TRUE(rig.Drive([&] {
            return rig.session->CurrentPhase() == Phase::Recording &&
                   !rig.session->WaitingForMicrophone();
        }));
        EXPECT_EQ(rig.session->LatencyFrames(rate), c.delay);
        EXPECT_FALSE(rig.session->LatencyEstimated());
        // The original has just started, at this frame of the microphone.
        const int64_t started = rig.mic->FramesNow();
        EXPECT_GT(started, 0);
        rig.mic->Voice = voice;
        // The voice enters the microphone at the start frame, plus the loopback delay, plus the
        // whole original in After mode where the learner speaks only after it, plus the case's
        // offset: cbr48-mono with delay 1234 and voiceAfter 2000 in Shadowing puts it 3234 frames
        // after the start.
        rig.mic->VoiceAt = started + c.delay + (c.mode == Mode::After ? length : 0) + c.voiceAfter;
        ASSERT_TRUE(rig.Drive([&] { return !rig.takes.empty(); }));
        EXPECT_TRUE(rig.failures.empty());

        const PcmClip& take = rig.takes.front().Recorded;
        // A take covers the original plus one more second: the stretch from 1 s to 2 s at 48000 Hz
        // is 48000 frames, so the take holds 96000.
        ASSERT_EQ(take.Frames(), length + rate);
        EXPECT_EQ(take.Rate, rate);
        std::vector<int16_t> expected(static_cast<size_t>(length + rate), 0);
        for (int64_t k = 0; k < length + rate; ++k) {
            double value = 0;
            // Take frame k lines up with original frame k in Shadowing; in After mode it lines up
            // with frame k + length, which is past the original, so the take holds only the voice.
            const int64_t o = k + (c.mode == Mode::After ? length : 0);
            if (o < length)
                value += heard[static_cast<size_t>(o)];
            const int64_t v = k - c.voiceAfter;
            if (v >= 0 && v < static_cast<int64_t>(voice.size()))
                value += voice[static_cast<size_t>(v)];
            // Rounded and clamped the same way LoopbackCapture mixes, so an exact comparison holds
            // once the latency has been taken off.
            expected[static_cast<size_t>(k)] =
                static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
        }
        EXPECT_EQ(take.Samples, expected);
        EXPECT_EQ(rig.store->Last(rig.Sentence(kSecond, 2 * kSecond))->Samples, expected);
        EXPECT_EQ(rig.out.Input(), &rig.lessonIn);
        // Starts counts microphone starts; the next test's three takes need four, so only the
        // first take on a device costs a second start.
        EXPECT_EQ(rig.mic->Starts, 2);
    }
}

TEST(SpeakingSession, TheLatencyIsMeasuredOncePerDevice) {
    Rig rig("cbr48-mono.mp3", 960);
    const PcmClip original = rig.Original(kSecond, kSecond + kSecond / 4);
    for (int i = 0; i < 3; ++i) {
        rig.session->Record(original, rig.Sentence(kSecond, kSecond + kSecond / 4));
        ASSERT_TRUE(rig.Drive([&] { return rig.takes.size() == static_cast<size_t>(i + 1); }));
    }
    // Two starts for the first take, which measures, and one for each of the other two.
    EXPECT_EQ(rig.mic->Starts, 4);
    EXPECT_EQ(rig.store->Takes(rig.Sentence(kSecond, kSecond + kSecond / 4)).size(), 3u);
}

TEST(SpeakingSession, AClickNobodyHearsFallsBackOnTheReportedLatency) {
    Rig rig("cbr48-mono.mp3", 500);
    // With no playback reaching the microphone, the measurement hears nothing, and the session
    // must use the latency the microphone reports.
    rig.mic->SpeakerGain = 0;
    rig.mic->ReportedLatency = 321;
    const PcmClip original = rig.Original(0, kSecond / 2);
    rig.session->Record(original, rig.Sentence(0, kSecond / 2));
    ASSERT_TRUE(rig.Drive([&] { return !rig.takes.empty(); }));
    EXPECT_EQ(rig.session->LatencyFrames(48000), 321);
    EXPECT_TRUE(rig.session->LatencyEstimated());
    // The original plus one second at 48 kHz, the same tail as a measured take.
    EXPECT_EQ(rig.takes.front().Recorded.Frames(), original.Frames() + 48000);
}

TEST(SpeakingSession, TheKeyAgainEndsTheTakeWithWhatWasHeard) {
    Rig rig("cbr44-stereo.mp3", 100);
    rig.session->SetMode(Mode::Shadowing);
    const PcmClip original = rig.Original(0, 2 * kSecond);
    rig.session->Record(original, rig.Sentence(0, 2 * kSecond));
    // Stops once half a second at 44100 Hz has been taken.
    ASSERT_TRUE(rig.Drive([&] {
        return rig.session->CurrentPhase() == Phase::Recording &&
               rig.session->TakeProgress() >= 44100 / 2;
    }));
    const int64_t heard = rig.session->TakeProgress();
    // A second Record while recording ends the take early instead of starting another one.
    rig.session->Record(original, rig.Sentence(0, 2 * kSecond));
    ASSERT_EQ(rig.takes.size(), 1u);
    EXPECT_EQ(rig.takes.front().Recorded.Frames(), heard);
    const std::vector<int16_t> mono = original.Mono();
    EXPECT_EQ(rig.takes.front().Recorded.Samples,
              std::vector<int16_t>(mono.begin(), mono.begin() + heard));
    EXPECT_EQ(rig.session->CurrentPhase(), Phase::Idle);
    EXPECT_EQ(rig.out.Status(), AudioStatus::Idle);
    EXPECT_EQ(rig.out.Input(), &rig.lessonIn);
}

// Original then take, as often as asked, with not one frame between them.
TEST(SpeakingSession, CompareRunsTheOriginalAndTheTakeBackToBackGaplessly) {
    struct Case {
        const char* fixture;
        int passes;
        int takeRate;
    };
    const Case cases[] = {
        {"cbr44-stereo.mp3", 1, 44100},
        {"cbr44-stereo.mp3", 3, 44100},
        {"cbr22-mono.mp3", 2, 22050},
        {"cbr48-mono.mp3", 2, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " x" + std::to_string(c.passes));
        Rig rig(c.fixture, 0);
        const auto sentence = rig.Sentence(kSecond / 2, 2 * kSecond);
        const PcmClip original = rig.Original(kSecond / 2, 2 * kSecond);
        const PcmClip take{c.takeRate, 1, Hum(c.takeRate, 0.8, 220, 5000)};
        rig.store->Save(sentence, take);

        std::vector<int16_t> takeInLesson;
        // At the same rate each mono take sample is repeated across the lesson's channels;
        // otherwise the take is converted, and 0.8 s at 48000 Hz mono must come to 38400 samples.
        if (c.takeRate == rig.reference.Rate) {
            for (const int16_t s : take.Samples)
                takeInLesson.insert(takeInLesson.end(), static_cast<size_t>(original.Channels), s);
        } else {
            takeInLesson = take.ConvertedTo(original.Rate, original.Channels).Samples;
            EXPECT_EQ(static_cast<int64_t>(takeInLesson.size()),
                      static_cast<int64_t>(0.8 * original.Rate) * original.Channels);
        }
        std::vector<uint8_t> expected;
        // Each pass is the whole original followed directly by the whole take.
        for (int i = 0; i < c.passes; ++i) {
            const auto a = BytesOf(original.Samples);
            const auto b = BytesOf(takeInLesson);
            expected.insert(expected.end(), a.begin(), a.end());
            expected.insert(expected.end(), b.begin(), b.end());
        }

        rig.session->Compare(original, sentence, c.passes);
        EXPECT_EQ(rig.session->CurrentPhase(), Phase::Comparing);
        PlayOut(rig.out, *rig.device, int64_t{1} << 30);
        // One done event for all passes together, not one per pass.
        ASSERT_TRUE(PumpUntil([&] { return rig.doneCount == 1; }));
        EXPECT_EQ(rig.device->Played(), expected);
        // No silence may be inserted between the original and the take, nor between passes.
        EXPECT_EQ(GapBytes(*rig.device), 0);
        EXPECT_EQ(rig.session->CurrentPhase(), Phase::Idle);
        EXPECT_EQ(rig.out.Input(), &rig.lessonIn);
    }
}

TEST(SpeakingSession, ARefusedMicrophoneLeavesPlaybackAlone) {
    Rig rig("cbr44-stereo.mp3", 0);
    // Makes LoopbackCapture::Start throw the refusal message.
    rig.mic->Refuse = true;
    try {
        rig.session->Record(rig.Original(0, kSecond), rig.Sentence(0, kSecond));
        FAIL() << "recorded without a microphone";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Local("无法打开麦克风（设备拒绝了录音）"));
    }
    EXPECT_EQ(rig.session->CurrentPhase(), Phase::Idle);
    EXPECT_EQ(rig.out.Input(), &rig.lessonIn);
    // Nothing is created on disk for a take that never started.
    EXPECT_FALSE(fs::exists(rig.store->Folder("rig")));
    // The lesson plays on as before.
    rig.lessonIn.StartTime = kSecond;
    rig.lessonIn.EndTime = 2 * kSecond;
    rig.lessonIn.SetPractice(PracticeSettings{.LoopCount = 1});
    rig.out.Run();
    PlayOut(rig.out, *rig.device, int64_t{1} << 30);
    // The fixture is 44100 Hz, so these are the frames from 1 s to 2 s of the reference decode.
    EXPECT_EQ(rig.device->Played(),
              rig.reference.Bytes(FrameAt(kSecond, 44100), FrameAt(2 * kSecond, 44100)));
}

TEST(SpeakingSession, AFullDiskSaysSoAndLeavesNothingHalfWritten) {
    // A 100-byte budget cannot hold a second of 22050 Hz mono audio, so saving the take must fail.
    Rig rig("cbr22-mono.mp3", 50, std::make_unique<FullDiskStorage>(100));
    rig.session->Record(rig.Original(0, kSecond), rig.Sentence(0, kSecond));
    ASSERT_TRUE(rig.Drive([&] { return !rig.failures.empty(); }));
    EXPECT_EQ(rig.failures, std::vector<std::string>{Local("磁盘已满，录音没有保存")});
    EXPECT_TRUE(rig.takes.empty());
    // The sentence folder exists but holds no partial file.
    EXPECT_TRUE(fs::is_empty(rig.store->Folder("rig")));
    EXPECT_EQ(rig.out.Input(), &rig.lessonIn);
    EXPECT_EQ(rig.session->CurrentPhase(), Phase::Idle);
}

TEST(SpeakingSession, ADamagedTakeIsReportedAndNothingPlays) {
    Rig rig("cbr22-mono.mp3", 0);
    const auto sentence = rig.Sentence(0, kSecond);
    const std::string path = rig.store->Save(sentence, PcmClip{22050, 1, Hum(22050, 1, 300, 4000)});
    // Halving the saved file damages it, and Compare must refuse it before anything is played.
    fs::resize_file(path, fs::file_size(path) / 2);
    try {
        rig.session->Compare(rig.Original(0, kSecond), sentence, 2);
        FAIL() << "played a damaged take";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Local("录音文件已损坏，无法播放"));
    }
    EXPECT_EQ(rig.session->CurrentPhase(), Phase::Idle);
    EXPECT_EQ(rig.out.Status(), AudioStatus::Idle);
    EXPECT_EQ(rig.out.Input(), &rig.lessonIn);
    EXPECT_TRUE(rig.device->Played().empty());
}

} // namespace
} // namespace vorel::test

namespace vorel::test {
namespace {

// A microphone that opens but never sends anything holds nothing up: the
// original waits for it, and cancelling leaves playback as it was.
TEST(SpeakingSession, NothingPlaysUntilTheMicrophoneDeliversAndCancelGivesBack) {
    // Only the device and the main-thread queue are advanced here and the microphone is never
    // pumped, so it delivers nothing.
    Rig rig("cbr22-mono.mp3", 0);
    rig.session->Record(rig.Original(0, kSecond), rig.Sentence(0, kSecond));
    EXPECT_TRUE(rig.session->WaitingForMicrophone());
    EXPECT_TRUE(rig.mic->Running());
    for (int i = 0; i < 20; ++i) {
        rig.device->Advance(4096);
        MainThreadQueue::CheckSynchronize();
    }
    EXPECT_TRUE(rig.device->Played().empty());
    EXPECT_EQ(rig.out.Input(), &rig.lessonIn);
    rig.session->Cancel();
    EXPECT_FALSE(rig.mic->Running());
    EXPECT_EQ(rig.session->CurrentPhase(), Phase::Idle);
    EXPECT_FALSE(rig.session->WaitingForMicrophone());
    EXPECT_TRUE(rig.takes.empty());
    EXPECT_TRUE(rig.failures.empty());
}

} // namespace
} // namespace vorel::test

namespace vorel::test {
namespace {

TEST(SpeakingSession, AMeasuredLatencyIsKeptForTheNextStartButAReportedOneIsNot) {
    const PcmClip original = SentenceAudio::Decode(ReadFixtureBytes("cbr48-mono.mp3"), 0, kSecond);
    TempDir dir;
    // Each rig's session on the one folder, as after a restart.
    const auto session = [&](Rig& rig) {
        rig.session.reset();
        rig.store = std::make_unique<TakeStore>(dir.Path().string(), FileStorage::Files());
        rig.session =
            std::make_unique<SpeakingSession>(*rig.mic, rig.out, rig.lessonIn, *rig.store);
        rig.session->OnTake = [&rig](const SpeakingSession::Take& t) { rig.takes.push_back(t); };
    };
    {
        Rig quiet("cbr48-mono.mp3", 700);
        session(quiet);
        // A latency taken from the microphone's report, not measured, must not be stored.
        quiet.mic->SpeakerGain = 0;
        quiet.session->Record(original, quiet.Sentence(0, kSecond));
        ASSERT_TRUE(quiet.Drive([&] { return !quiet.takes.empty(); }));
        EXPECT_TRUE(quiet.session->LatencyEstimated());
    }
    {
        Rig first("cbr48-mono.mp3", 700);
        session(first);
        // The guessed latency from the quiet rig was not kept, so this session has none and must
        // measure.
        EXPECT_FALSE(first.session->LatencyFrames(48000)) << "a guess was kept";
        first.session->Record(original, first.Sentence(0, kSecond));
        ASSERT_TRUE(first.Drive([&] { return !first.takes.empty(); }));
        EXPECT_EQ(first.mic->Starts, 2);
    }
    Rig second("cbr48-mono.mp3", 700);
    session(second);
    // The 700 frames measured by the previous rig are read back from the folder.
    EXPECT_EQ(second.session->LatencyFrames(48000), 700);
    second.session->Record(original, second.Sentence(0, kSecond));
    EXPECT_EQ(second.session->CurrentPhase(), Phase::Recording);
    ASSERT_TRUE(second.Drive([&] { return !second.takes.empty(); }));
    // With the latency known, recording starts at once with a single microphone start.
    EXPECT_EQ(second.mic->Starts, 1);
}

TEST(TakeStore, ALatencyFileOfGarbageCountsAsNoMeasurement) {
    TempDir dir;
    TakeStore store(dir.Path().string(), FileStorage::Files());
    store.SaveLatency("card A", 0.0125);
    store.SaveLatency("card B", 0.25);
    EXPECT_EQ(store.Latencies(),
              (std::map<std::string, double>{{"card A", 0.0125}, {"card B", 0.25}}));
    std::ofstream(dir.File("takes/latency.txt"))
        << "abc\tcard A\n-1\tcard B\n0.5\n1e9\tcard C\n0.02x\tcard D\n0.03\tcard E\n";
    EXPECT_EQ(store.Latencies(), (std::map<std::string, double>{{"card E", 0.03}}));
}

} // namespace
} // namespace vorel::test

namespace vorel::test {
namespace {

TEST(SentenceAudio, AStretchLongerThanTheLimitIsRefusedBeforeItIsDecoded) {
    const std::vector<uint8_t> mp3 = ReadFixtureBytes("long83-mono.mp3");
    // Passed explicitly so the test runs at 60 s instead of the default.
    const int64_t limit = 60 * kSecond;
    struct Case {
        int64_t start;
        int64_t end; // 0: to the end of the recording
        bool refused;
    };
    for (const Case c :
         {Case{0, 60 * kSecond, false}, Case{0, 61 * kSecond, true}, Case{0, 0, true},
          Case{30 * kSecond, 0, false}, Case{10 * kSecond, 80 * kSecond, true}}) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        try {
            const PcmClip clip = SentenceAudio::Decode(mp3, c.start, c.end, limit);
            EXPECT_FALSE(c.refused);
            EXPECT_LE(clip.Seconds(), 60.0);
        } catch (const Exception& e) {
            EXPECT_TRUE(c.refused);
            EXPECT_EQ(e.Message(), Local("这一段超过两分钟，请选一个句子录音"));
        }
    }
    // The default limit is 120 s.
    EXPECT_EQ(SentenceAudio::kMaxTicks, 120 * kSecond);
}

} // namespace
} // namespace vorel::test
