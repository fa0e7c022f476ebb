/*
 * Runs the output against real SDL audio drivers, chosen through SDL_AUDIODRIVER. An unknown
 * driver must make device creation fail, and the dummy driver must carry a short range through to
 * OnDone. With the disk driver, the written file must hold the decoded range twice once silence is
 * removed. ScopedEnv sets variables for one scope and puts the old values back when it ends.
 */
#include "AudioTestSupport.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "foundation/Exception.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace vorel::test {
namespace {

// Sets environment variables for the scope of a test and restores them.
class ScopedEnv {
public:
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        // Each call saves the value as found, so when one name is set twice the original is saved
        // first, and the reverse walk in the destructor restores it last.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            // A name that had no value before is unset again rather than set.
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Drops every run of at least minFrames silent frames: the device plays
// silence while nothing is queued, which says nothing about the content.
std::vector<int16_t> WithoutSilence(const std::vector<int16_t>& samples, int channels,
                                    size_t minFrames = 64) {
    std::vector<int16_t> out;
    // A trailing partial frame is ignored: for 2 channels and 2001 samples, 1000 frames are
    // examined.
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    size_t f = 0;
    while (f < frames) {
        size_t run = 0;
        while (f + run < frames) {
            bool silent = true;
            for (int c = 0; c < channels; ++c)
                silent =
                    silent &&
                    samples[(f + run) * static_cast<size_t>(channels) + static_cast<size_t>(c)] ==
                        0;
            if (!silent)
                break;
            ++run;
        }
        // A silent run of minFrames or more is skipped whole; a shorter run is copied as it is.
        if (run >= minFrames) {
            f += run;
            continue;
        }
        // A run of 0 means frame f is not silent, so it is copied alone and the scan resumes at
        // the next frame; with minFrames 64, a 10-frame pause between notes survives.
        const size_t keep = run == 0 ? 1 : run;
        out.insert(out.end(),
                   samples.begin() + static_cast<long>(f * static_cast<size_t>(channels)),
                   samples.begin() + static_cast<long>((f + keep) * static_cast<size_t>(channels)));
        f += keep;
    }
    return out;
}

TEST(SdlDevice, WithoutASoundDeviceCreateDeviceFails) {
    ScopedEnv env;
    env.Set("SDL_AUDIODRIVER", "vorel-no-such-driver");
    TDXAudioOut out;
    try {
        out.CreateDevice();
        // Reached only if CreateDevice returns instead of throwing.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Failed to create DirectSound device");
    }
}

TEST(SdlDevice, AParagraphPlaysToItsEndOnTheDummyDriver) {
    ScopedEnv env;
    env.Set("SDL_AUDIODRIVER", "dummy");
    const auto mp3 = ReadFixtureBytes("vbr48-stereo.mp3");
    auto stream = StreamOf(mp3);
    TWMIn input;
    input.SetStream(stream.get());
    input.OpenSource();
    TDXAudioOut out;
    out.CreateDevice();
    int done = 0;
    out.OnDone = [&](AudioOutputClass&) { ++done; };
    out.SetInput(&input);
    // Times are in units of 100 ns, so this range is 1 s to 1.3 s.
    input.StartTime = 10'000'000;
    input.EndTime = 13'000'000;
    out.Run();
    ASSERT_TRUE(PumpUntil([&] { return done == 1; }));
    EXPECT_EQ(out.Status(), AudioStatus::Idle);
}

TEST(SdlDevice, TheDiskDriverWritesExactlyTheRangeTwice) {
    TempDir dir;
    const std::string file = dir.File("out.raw");
    const auto mp3 = ReadFixtureBytes("cbr44-stereo.mp3");
    const Decoded reference = ReferenceDecode(mp3);
    auto stream = StreamOf(mp3);
    TWMIn input;
    input.SetStream(stream.get());
    input.OpenSource();
    {
        ScopedEnv env;
        env.Set("SDL_AUDIODRIVER", "disk");
        env.Set("SDL_DISKAUDIOFILE", file);
        env.Set("SDL_DISKAUDIODELAY", "0");
        TDXAudioOut out;
        out.CreateDevice();
        int done = 0;
        out.OnDone = [&](AudioOutputClass&) { ++done; };
        out.SetInput(&input);
        input.StartTime = 10'000'000;
        input.EndTime = 25'000'000;
        input.SetPractice(PracticeSettings{.LoopCount = 2});
        out.Run();
        ASSERT_TRUE(PumpUntil([&] { return done == 1; }));
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> raw{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
    std::vector<int16_t> written(raw.size() / 2);
    // Two bytes per 16-bit sample; an odd trailing byte is dropped.
    std::memcpy(written.data(), raw.data(), written.size() * 2);
    const auto once =
        AsSamples(reference.Bytes(FrameAt(10'000'000, 44100), FrameAt(25'000'000, 44100)));
    std::vector<int16_t> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_TRUE(WithoutSilence(written, 2) == WithoutSilence(twice, 2));
    // At 44100 Hz the range spans frames 44100 to 110250, which is 66150 stereo frames or 132300
    // samples, so a nearly empty file cannot pass the comparison above.
    EXPECT_GT(once.size(), 100000u);
}

} // namespace
} // namespace vorel::test
