#include "AudioTestSupport.h"
#include "audio/TDXAudioOut.h"
#include "foundation/Exception.h"
#include "foundation/FileStorage.h"
#include "foundation/MainThreadQueue.h"
#include "foundation/TextCodec.h"
#include "speaking/SdlCaptureDevice.h"
#include "speaking/SpeakingSession.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

namespace vorel::test {
namespace {

// SDL's disk driver plays the microphone from a file, in real time.
TEST(SdlCapture, TheDiskDriverDeliversTheFileFrameForFrame) {
    TempDir dir;
    std::vector<int16_t> signal(8000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<int16_t>((static_cast<int>(i) * 37) % 20000 - 10000);
    const std::string file = dir.File("mic.raw");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(signal.data()),
               static_cast<long>(signal.size() * sizeof(int16_t)));
    ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    ScopedEnvironment in("SDL_DISKAUDIOFILEIN", file);
    ScopedEnvironment out("SDL_DISKAUDIOFILE", dir.File("speaker.raw"));

    SdlCaptureDevice mic;
    // The latency is kept under the driver and both devices.
    EXPECT_EQ(mic.Name().rfind("disk: ", 0), 0u) << mic.Name();
    EXPECT_NE(mic.Name().find(" -> "), std::string::npos);
    std::mutex mutex;
    std::vector<int16_t> heard;
    mic.Start(16000, [&](std::span<const int16_t> samples) {
        std::lock_guard lock(mutex);
        heard.insert(heard.end(), samples.begin(), samples.end());
    });
    const auto enough = [&] {
        std::lock_guard lock(mutex);
        return heard.size() >= signal.size();
    };
    for (int i = 0; i < 500 && !enough(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int64_t position = mic.FramesNow();
    mic.Stop();
    ASSERT_GE(heard.size(), signal.size());
    EXPECT_GE(position, static_cast<int64_t>(signal.size()));
    // Between two deliveries the position moves on by at most one block.
    EXPECT_LE(position, static_cast<int64_t>(heard.size()) + 512);
    EXPECT_EQ(std::vector<int16_t>(heard.begin(), heard.begin() + 8000), signal);
}

// The whole take on SDL: the speaker writes a file, the microphone reads one
// that holds no click, so the latency falls back on the device's report.
TEST(SdlCapture, ATakeOnSdlsDiskDriverHasTheSentencesLengthAndAMargin) {
    TempDir dir;
    constexpr int kRate = 16000;
    std::vector<int16_t> file(kRate * 8);
    // A low hum on a slow ramp: nothing like the click, and no stretch of it
    // repeats.
    for (size_t i = 0; i < file.size(); ++i)
        file[i] =
            static_cast<int16_t>(std::lround(8000 * std::sin(2 * 3.14159265358979 * 97 *
                                                             static_cast<double>(i) / kRate)) +
                                 static_cast<long>(i % kRate) / 4 - 2000);
    std::ofstream(dir.File("mic.raw"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<long>(file.size() * sizeof(int16_t)));
    ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    ScopedEnvironment in("SDL_DISKAUDIOFILEIN", dir.File("mic.raw"));
    ScopedEnvironment out("SDL_DISKAUDIOFILE", dir.File("speaker.raw"));

    TDXAudioOut speaker;
    speaker.CreateDevice();
    PatternInput lesson(1, kRate, 16, 2);
    speaker.SetInput(&lesson);
    SdlCaptureDevice mic;
    TakeStore store(dir.Path().string(), FileStorage::Files());
    SpeakingSession session(mic, speaker, lesson, store);
    speaker.OnDone = [&](AudioOutputClass&) { session.OutputDone(); };
    std::optional<SpeakingSession::Take> take;
    std::vector<std::string> failures;
    session.OnTake = [&](const SpeakingSession::Take& t) { take = t; };
    session.OnFailed = [&](const std::string& text) { failures.push_back(text); };
    const PcmClip original{kRate, 1, std::vector<int16_t>(kRate / 2, 1000)};
    session.Record(original, {"sdl", 0, 5'000'000});
    EXPECT_TRUE(
        PumpUntil([&] { return take.has_value() || !failures.empty(); }, std::chrono::seconds(20)));
    speaker.OnDone = nullptr;
    ASSERT_TRUE(failures.empty()) << failures.front();
    ASSERT_TRUE(take);
    EXPECT_TRUE(session.LatencyEstimated());
    EXPECT_EQ(take->Recorded.Frames(), kRate / 2 + kRate);
    // What the take holds is one stretch of the microphone's file.
    const std::vector<int16_t>& heard = take->Recorded.Samples;
    const auto at = std::search(file.begin(), file.end(), heard.begin(), heard.begin() + 64);
    ASSERT_NE(at, file.end());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), at));
    EXPECT_EQ(speaker.Input(), &lesson);
}

TEST(SdlCapture, WithoutASoundSystemThereIsNoMicrophone) {
    ScopedEnvironment driver("SDL_AUDIODRIVER", "vorel-no-such-driver");
    SdlCaptureDevice mic;
    try {
        mic.Start(16000, [](std::span<const int16_t>) {});
        FAIL() << "started without a sound system";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Local("没有找到麦克风（声音系统无法启动）"));
    }
    // A failed start leaves the device ready for another try.
    ScopedEnvironment dummy("SDL_AUDIODRIVER", "dummy");
    EXPECT_NO_THROW(mic.Start(16000, [](std::span<const int16_t>) {}));
    mic.Stop();
}

} // namespace
} // namespace vorel::test
