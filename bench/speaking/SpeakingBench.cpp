// Recording figures, each with a peer measured in the same run:
//   capture-cpu-percent    process CPU time / wall time while a 10-second
//                          take is recorded (SDL's disk driver, real time)
//   playback-cpu-percent   the same for playing the same 10 seconds only
//   capture-cpu-ratio      capture-cpu / playback-cpu
//   take-align-error-ms    the worst misalignment of a stored take against
//                          the original fed back through the capture double
//                          with a known delay
//   take-align-block-error-ms  the same with the microphone handing over
//                          512-frame blocks at moments of its own, as a
//                          sound card does
//   take-align-raw-ms      the peer: that delay, left uncorrected
#include "../audio/AudioBenchSupport.h"
#include "AudioTestSupport.h"
#include "LoopbackCapture.h"
#include "RecordingSoundDevice.h"
#include "audio/TDXAudioOut.h"
#include "foundation/FileStorage.h"
#include "foundation/MainThreadQueue.h"
#include "speaking/SdlCaptureDevice.h"
#include "speaking/SpeakingSession.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <unistd.h>

namespace {

using namespace vorel::bench;
using vorel::PcmClip;

constexpr int kRate = 44100;

// A voice-like test signal: a few harmonics whose pitch and level wander.
PcmClip Voice(double seconds, int channels, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> wobble(0.8, 1.2);
    PcmClip clip{kRate, channels, {}};
    const auto frames = static_cast<size_t>(seconds * kRate);
    double phase = 0;
    double level = 0.5;
    for (size_t i = 0; i < frames; ++i) {
        if (i % 2205 == 0)
            level = 0.3 * wobble(random);
        const double pitch = 150 + 40 * std::sin(static_cast<double>(i) / kRate * 3);
        phase += 2 * std::numbers::pi * pitch / kRate;
        const double v =
            level * (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase + 1));
        for (int c = 0; c < channels; ++c)
            clip.Samples.push_back(static_cast<int16_t>(v * 20000));
    }
    return clip;
}

// The lag (frames) at which take matches original best, within maxLag.
int64_t BestLag(const std::vector<int16_t>& original, const std::vector<int16_t>& take,
                int64_t maxLag) {
    double best = -1e300;
    int64_t bestLag = 0;
    const auto n = static_cast<int64_t>(std::min(original.size(), take.size()));
    for (int64_t lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0;
        for (int64_t i = std::max<int64_t>(0, -lag); i < n && i + lag < n; i += 3)
            sum += static_cast<double>(original[static_cast<size_t>(i)]) *
                   take[static_cast<size_t>(i + lag)];
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
}

double AlignmentErrorMs(int64_t delay, int channels, int64_t block, const std::string& dir) {
    vorel::TDXAudioOut out;
    auto recording = std::make_unique<vorel::test::RecordingSoundDevice>();
    vorel::test::RecordingSoundDevice& device = *recording;
    out.CreateDevice(std::move(recording));
    vorel::test::PatternInput lessonIn(channels, kRate, 16, 4);
    out.SetInput(&lessonIn);
    vorel::test::LoopbackCapture mic(device, channels, delay);
    mic.BlockFrames = block;
    // A folder of its own: each run stands for another device, which the
    // kept latency of the one before must not be taken for.
    const std::string folder = dir + "/" + std::to_string(delay) + "-" + std::to_string(channels) +
                               "-" + std::to_string(block);
    vorel::TakeStore store(folder, vorel::FileStorage::Files());
    vorel::SpeakingSession session(mic, out, lessonIn, store);
    session.SetMode(vorel::SpeakingSession::Mode::Shadowing);
    bool stored = false;
    session.OnTake = [&](const vorel::SpeakingSession::Take&) { stored = true; };
    out.OnDone = [&](vorel::AudioOutputClass&) { session.OutputDone(); };
    const PcmClip original = Voice(2.0, channels, static_cast<uint32_t>(delay));
    const vorel::TakeStore::Sentence sentence{"bench", delay, delay + 1};
    session.Record(original, sentence);
    // Uneven steps, so the microphone's blocks fall anywhere against the
    // output's start.
    std::mt19937 random(static_cast<uint32_t>(delay + block));
    std::uniform_int_distribution<uint32_t> frames(37, 700);
    for (int i = 0; i < 100000 && !stored; ++i) {
        vorel::test::WaitForWorker(out, device);
        device.Advance(frames(random) * 2 * static_cast<uint32_t>(channels));
        mic.Pump();
        vorel::MainThreadQueue::CheckSynchronize();
    }
    out.OnDone = nullptr;
    if (!stored) {
        std::fprintf(stderr, "no take stored\n");
        std::exit(1);
    }
    const auto take = store.Last(sentence);
    const int64_t lag = BestLag(original.Mono(), take->Samples, kRate / 10);
    return std::abs(static_cast<double>(lag)) * 1000.0 / kRate;
}

// CPU per wall time while body runs until done() holds.
double CpuPercent(const std::function<void()>& start, const std::function<bool()>& done) {
    const double cpu0 = ProcessCpuSeconds();
    const auto w0 = Clock::now();
    start();
    while (!done())
        vorel::MainThreadQueue::CheckSynchronize(std::chrono::milliseconds(50));
    const double wall = Seconds(Clock::now() - w0);
    return (ProcessCpuSeconds() - cpu0) / wall * 100;
}

} // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vorel-bench-speaking-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    double worst = 0;
    double worstBlock = 0;
    double raw = 0;
    for (const int64_t delay : {0, 441, 2345, 13230}) {
        for (const int channels : {1, 2}) {
            worst = std::max(worst, AlignmentErrorMs(delay, channels, 0, dir.string()));
            worstBlock = std::max(worstBlock, AlignmentErrorMs(delay, channels, 512, dir.string()));
            raw = std::max(raw, static_cast<double>(delay) * 1000.0 / kRate);
        }
    }
    std::printf("take-align-error-ms: %.2f\n", worst);
    std::printf("take-align-block-error-ms: %.2f\n", worstBlock);
    std::printf("take-align-raw-ms: %.2f\n", raw);

    // The microphone reads a file of voice in real time; the speaker writes
    // to nowhere.
    const std::string micFile = (dir / "mic.raw").string();
    {
        const PcmClip voice = Voice(12.0, 1, 7);
        std::ofstream(micFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(voice.Samples.data()),
                   static_cast<long>(voice.Samples.size() * 2));
    }
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", micFile.c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    vorel::TDXAudioOut out;
    out.CreateDevice();
    const PcmClip original = Voice(9.0, 2, 3);
    vorel::PcmInput playOnly;
    playOnly.SetClips({Voice(10.0, 2, 3)}, 1);
    bool played = false;
    out.OnDone = [&](vorel::AudioOutputClass&) { played = true; };
    out.SetInput(&playOnly);
    const double playback = CpuPercent([&] { out.Run(); }, [&] { return played; });

    vorel::SdlCaptureDevice mic;
    vorel::TakeStore store(dir.string(), vorel::FileStorage::Files());
    vorel::SpeakingSession session(mic, out, playOnly, store);
    session.SetMode(vorel::SpeakingSession::Mode::Shadowing);
    bool stored = false;
    session.OnTake = [&](const vorel::SpeakingSession::Take&) { stored = true; };
    session.OnFailed = [&](const std::string& text) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::exit(1);
    };
    out.OnDone = [&](vorel::AudioOutputClass&) { session.OutputDone(); };
    // The click is measured first, outside the figure.
    bool measured = false;
    session.OnPhase = [&] {
        measured = measured || session.CurrentPhase() == vorel::SpeakingSession::Phase::Recording;
    };
    double capture = 0;
    session.Record(original, {"bench", 0, 1});
    while (!measured)
        vorel::MainThreadQueue::CheckSynchronize(std::chrono::milliseconds(50));
    capture = CpuPercent([] {}, [&] { return stored; });
    out.OnDone = nullptr;
    std::printf("capture-cpu-percent: %.2f\n", capture);
    std::printf("playback-cpu-percent: %.2f\n", playback);
    std::printf("capture-cpu-ratio: %.2f\n", playback > 0 ? capture / playback : 0.0);
    std::filesystem::remove_all(dir);
    return 0;
}
