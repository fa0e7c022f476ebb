// Practice figures, each against a peer measured in the same run:
//   stretch-cpu-percent  process CPU time / wall time while a 48 kHz stereo
//                        range plays at 0.75x on the dummy driver
//   plain-cpu-percent    the same range at 1.0x (the peer)
//   stretch-start-ratio  Run until the first block reaches the device, at
//                        0.75x against 1.0x, same places in the file
#include "AudioBenchSupport.h"
#include "audio/BlockSoundDevice.h"
#include "audio/PracticeStage.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "foundation/MainThreadQueue.h"
#include "foundation/MemoryStreamClass.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace vorel::bench;

vorel::PracticeSettings AtTempo(int32_t percent) {
    vorel::PracticeSettings s;
    s.TempoPercent = percent;
    return s;
}

// Seconds from Run until the first block is on the device, median over places.
double StartSeconds(vorel::TWMIn& input, vorel::PracticeStage& stage, int32_t tempo) {
    vorel::TDXAudioOut out;
    auto timed = std::make_unique<TimedDevice>();
    TimedDevice& device = *timed;
    out.CreateDevice(std::move(timed));
    out.SetInput(&input);
    stage.SetSettings(AtTempo(tempo));
    std::vector<double> starts;
    for (int i = 0; i < 31; ++i) {
        const int64_t at = (i * 7919 % 280) * kSecond;
        device.started = false;
        input.StartTime = at;
        input.EndTime = at + 5 * kSecond;
        const auto r0 = Clock::now();
        out.Run();
        while (!device.started)
            std::this_thread::yield();
        starts.push_back(Seconds(device.startedAt - r0));
        out.Stop(false);
    }
    out.SetInput(nullptr);
    return Median(starts);
}

// CPU share while the range plays on the dummy driver at tempo.
double PlaybackCpuPercent(vorel::TWMIn& input, int32_t tempo) {
    vorel::TDXAudioOut out;
    out.CreateDevice();
    std::atomic<bool> done{false};
    out.OnDone = [&](vorel::AudioOutputClass&) { done = true; };
    out.SetInput(&input);
    // One pass at tempo; the input hands the tempo on to its stage.
    input.SetPractice(AtTempo(tempo));
    input.StartTime = 100 * kSecond;
    input.EndTime = 108 * kSecond;
    const double cpu0 = ProcessCpuSeconds();
    const auto w0 = Clock::now();
    out.Run();
    while (!done)
        vorel::MainThreadQueue::CheckSynchronize(std::chrono::milliseconds(100));
    const double wall = Seconds(Clock::now() - w0);
    const double cpu = ProcessCpuSeconds() - cpu0;
    out.SetInput(nullptr);
    return cpu / wall * 100;
}

} // namespace

int main() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vorel-bench-practice-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string wav = (dir / "lesson.wav").string();
    const std::string mp3 = (dir / "lesson.mp3").string();
    // Five minutes of 48 kHz stereo with a moving pitch, like a voice.
    Run("sox -D -n -r 48000 -c 2 -b 16 '" + wav +
        "' synth 300 sine 120-400 sine 180-600 tremolo 4 60 vol 0.5");
    Run("lame --quiet -t -b 128 '" + wav + "' '" + mp3 + "'");

    auto stream = std::make_unique<vorel::MemoryStreamClass>();
    stream->LoadFromFile(mp3);
    vorel::PracticeStage stage;
    vorel::TWMIn input;
    input.SetPracticeStage(&stage);
    input.SetStream(stream.get());
    input.OpenSource();

    const double plainStart = StartSeconds(input, stage, 100);
    const double stretchStart = StartSeconds(input, stage, 75);
    std::printf("stretch-start-ms: %.3f\n", stretchStart * 1000);
    std::printf("stretch-start-ratio: %.2f\n", stretchStart / plainStart);

    const double plainCpu = PlaybackCpuPercent(input, 100);
    const double stretchCpu = PlaybackCpuPercent(input, 75);
    std::printf("plain-cpu-percent: %.2f\n", plainCpu);
    std::printf("stretch-cpu-percent: %.2f\n", stretchCpu);
    std::filesystem::remove_all(dir);
    return 0;
}
