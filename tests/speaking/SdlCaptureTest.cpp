#include "AudioTestSupport.h"
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "speaking/SdlCaptureDevice.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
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
