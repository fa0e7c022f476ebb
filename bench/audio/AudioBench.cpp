// Audio engine figures, each against a peer measured in the same run:
//   decode-speed-ratio    our decoding speed / mpg123 -t on the same file
//   open-ms               opening (and scanning) a 60-minute file
//   run-start-ms          Run until the first block is handed to the device
//   run-start-ratio       run-start / seek plus decoding one block
//   playback-cpu-percent  process CPU time / wall time while a range plays
#include "AudioBenchSupport.h"
#include "audio/BlockSoundDevice.h"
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
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace vorel::bench;

std::unique_ptr<vorel::MemoryStreamClass> Load(const std::string& path) {
    auto stream = std::make_unique<vorel::MemoryStreamClass>();
    stream->LoadFromFile(path);
    return stream;
}

double DecodeSeconds(vorel::MemoryStreamClass& stream) {
    vorel::TWMIn input;
    input.SetStream(&stream);
    input.OpenSource();
    const auto t0 = Clock::now();
    input.Init();
    while (true) {
        const uint8_t* data = nullptr;
        uint32_t bytes = 1 << 18;
        input.ReadData(data, bytes);
        if (bytes == 0)
            break;
    }
    input.ResetLocked();
    return Seconds(Clock::now() - t0);
}

} // namespace

int main() {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vorel-bench-audio-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string wav = (dir / "tone.wav").string();
    const std::string ten = (dir / "ten.mp3").string();
    const std::string sixty = (dir / "sixty.mp3").string();
    Run("sox -D -n -r 44100 -c 2 -b 16 '" + wav +
        "' synth 600 sine 300-3000 sine 450-2000 vol 0.5");
    Run("lame --quiet -t -b 128 '" + wav + "' '" + ten + "'");
    Run("for i in 1 2 3 4 5 6; do cat '" + ten + "'; done > '" + sixty + "'");

    // Decoding speed against the mpg123 program on the same file.
    auto tenStream = Load(ten);
    const double ours = DecodeSeconds(*tenStream);
    const auto m0 = Clock::now();
    Run("mpg123 -q -t '" + ten + "'");
    const double peer = Seconds(Clock::now() - m0);
    std::printf("decode-speed-ratio: %.2f\n", peer / ours);

    // Opening a 60-minute file (the whole scan included).
    auto sixtyStream = Load(sixty);
    vorel::TWMIn longInput;
    longInput.SetStream(sixtyStream.get());
    const auto o0 = Clock::now();
    longInput.OpenSource();
    std::printf("open-ms: %.2f\n", Seconds(Clock::now() - o0) * 1000);

    // Run until the first block reaches the device, against a seek plus one
    // block of decoding, at the same places in the file.
    vorel::TWMIn input;
    input.SetStream(tenStream.get());
    input.OpenSource();
    vorel::TDXAudioOut out;
    auto timed = std::make_unique<TimedDevice>();
    TimedDevice& device = *timed;
    out.CreateDevice(std::move(timed));
    out.SetInput(&input);
    // A decoder reads its stream at its own position: the peer gets a copy.
    auto peerStream = Load(ten);
    vorel::TWMIn peerInput;
    peerInput.SetStream(peerStream.get());
    peerInput.OpenSource();
    const uint32_t blockBytes = vorel::TDXAudioOut::kBufferFrames * 4;
    std::vector<double> runStart;
    std::vector<double> blockDecode;
    const int places = 31;
    for (int i = 0; i < places; ++i) {
        const int64_t at = (i * 7919 % 570) * kSecond;
        device.started = false;
        input.StartTime = at;
        input.EndTime = at + 5 * kSecond;
        const auto r0 = Clock::now();
        out.Run();
        while (!device.started)
            std::this_thread::yield();
        runStart.push_back(Seconds(device.startedAt - r0));
        out.Stop(false);

        peerInput.StartTime = at;
        peerInput.EndTime = at + 5 * kSecond;
        const auto b0 = Clock::now();
        peerInput.Init();
        uint32_t got = 0;
        while (got < blockBytes) {
            const uint8_t* data = nullptr;
            uint32_t bytes = blockBytes - got;
            peerInput.ReadData(data, bytes);
            if (bytes == 0)
                break;
            got += bytes;
        }
        blockDecode.push_back(Seconds(Clock::now() - b0));
        peerInput.ResetLocked();
    }
    // Medians: a busy machine delays single thread wake-ups by far more than
    // the work itself takes.
    std::printf("run-start-ms: %.3f\n", Median(runStart) * 1000);
    std::printf("run-start-ratio: %.2f\n", Median(runStart) / Median(blockDecode));

    // CPU while a 20-second range plays on the dummy driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        vorel::TDXAudioOut sdlOut;
        sdlOut.CreateDevice();
        std::atomic<bool> done{false};
        sdlOut.OnDone = [&](vorel::AudioOutputClass&) { done = true; };
        sdlOut.SetInput(&input);
        input.StartTime = 100 * kSecond;
        input.EndTime = 120 * kSecond;
        const double cpu0 = ProcessCpuSeconds();
        const auto w0 = Clock::now();
        sdlOut.Run();
        while (!done)
            vorel::MainThreadQueue::CheckSynchronize(std::chrono::milliseconds(100));
        const double wall = Seconds(Clock::now() - w0);
        std::printf("playback-cpu-percent: %.2f\n", (ProcessCpuSeconds() - cpu0) / wall * 100);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
