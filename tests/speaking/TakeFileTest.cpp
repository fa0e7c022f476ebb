/*
 * Checks the parts under the recording commands without a sound device: TakeFile encodes clips
 * losslessly and refuses damaged bytes with one message, TakeStore keeps a capped set of numbered
 * files per sentence under takes/<lesson key>, Loudness compares a take with its original in whole
 * decibels, and PcmClip converts rate and channels. Tone builds the sine clips every test here
 * uses, and ReadAll and WriteAll let a test damage a stored file in place.
 */
#include "speaking/TakeFile.h"
#include "FullDiskStorage.h"
#include "foundation/Exception.h"
#include "foundation/FileStorage.h"
#include "foundation/TextCodec.h"
#include "speaking/Loudness.h"
#include "speaking/PcmClip.h"
#include "speaking/TakeStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>

namespace vorel::test {
namespace {

namespace fs = std::filesystem;

// Builds a mono sine of seconds × rate frames, truncated, each sample rounded: Tone(8000, 0.001,
// ...) has 8 frames. Equal arguments give equal samples, which the store tests rely on when they
// compare what Last returns.
PcmClip Tone(int rate, double seconds, double hz, double amplitude) {
    PcmClip clip{rate, 1, {}};
    const auto frames = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < frames; ++i)
        clip.Samples.push_back(static_cast<int16_t>(std::lround(
            amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate))));
    return clip;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

TEST(TakeFile, EncodesAndDecodesEveryFrameExactly) {
    struct Case {
        int rate;
        double seconds;
    };
    // The cases run from 8 frames at 8000 Hz up to 88200 frames at 44100 Hz.
    for (const Case c : {Case{8000, 0.001}, Case{22050, 1.3}, Case{44100, 2.0}, Case{48000, 0.5}}) {
        PcmClip take = Tone(c.rate, c.seconds, 440, 12000);
        // Noise makes sure the encoder's prediction is not what keeps it exact.
        for (size_t i = 0; i < take.Samples.size(); i += 7)
            take.Samples[i] = static_cast<int16_t>(take.Samples[i] ^ 0x55);
        // Decode must give back the rate, the channel count and every sample.
        const PcmClip back = TakeFile::Decode(TakeFile::Encode(take));
        EXPECT_EQ(back.Rate, c.rate);
        EXPECT_EQ(back.Channels, 1);
        EXPECT_EQ(back.Samples, take.Samples) << c.rate;
    }
}

// Each damage must raise Exception with the same message; ADD_FAILURE rather than FAIL keeps the
// loop on the remaining cases.
TEST(TakeFile, ADamagedTakeIsRefusedWithAClearMessage) {
    const std::vector<uint8_t> good = TakeFile::Encode(Tone(16000, 1.0, 300, 9000));
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>(std::vector<uint8_t>)> damage;
    };
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>) { return std::vector<uint8_t>{}; }},
        {"cut in half",
         [](std::vector<uint8_t> b) {
             b.resize(b.size() / 2);
             return b;
         }},
        {"one byte flipped in the audio",
         [](std::vector<uint8_t> b) {
             // Flips one bit three quarters into the file, where the audio lies.
             b[b.size() * 3 / 4] ^= 0x10;
             return b;
         }},
        {"last byte gone",
         [](std::vector<uint8_t> b) {
             b.pop_back();
             return b;
         }},
        {"not a take", [](std::vector<uint8_t>) { return std::vector<uint8_t>(4096, 'x'); }},
    };
    for (const Case& c : cases) {
        try {
            TakeFile::Decode(c.damage(good));
            ADD_FAILURE() << c.what << " decoded";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), Local("录音文件已损坏，无法播放")) << c.what;
        }
    }
}

TEST(TakeStore, KeepsTheLastFiveTakesOfEachSentence) {
    TempDir dir;
    TakeStore store(dir.Path().string(), FileStorage::Files());
    const TakeStore::Sentence first{"lesson-7", 10'000'000, 25'000'000};
    const TakeStore::Sentence second{"lesson-7", 25'000'000, 31'000'000};
    // Seven saves leave takes 3 to 7: the two oldest are dropped while the counter in the name
    // keeps rising.
    for (int i = 0; i < 7; ++i)
        store.Save(first, Tone(16000, 0.1, 200.0 + 100 * i, 8000));
    store.Save(second, Tone(16000, 0.2, 1000, 8000));

    const std::vector<std::string> takes = store.Takes(first);
    ASSERT_EQ(takes.size(), 5u);
    // Names are start-end-counter with a six-digit zero-padded counter.
    EXPECT_EQ(fs::path(takes.front()).filename(), "10000000-25000000-000003.flac");
    EXPECT_EQ(fs::path(takes.back()).filename(), "10000000-25000000-000007.flac");
    EXPECT_EQ(fs::path(takes.back()).parent_path(), dir.Path() / "takes" / "lesson-7");
    // The seventh tone is 200 + 100 × 6 = 800 Hz.
    EXPECT_EQ(store.Last(first)->Samples, Tone(16000, 0.1, 800, 8000).Samples);
    EXPECT_EQ(store.Last(second)->Samples, Tone(16000, 0.2, 1000, 8000).Samples);
    // Counts both sentences: 5 + 1 = 6.
    EXPECT_EQ(store.CountLesson("lesson-7"), 6);
    // A sentence without takes gives an empty result.
    EXPECT_FALSE(store.Last({"lesson-7", 0, 1}));
}

TEST(TakeStore, DeletingALessonsTakesLeavesOtherLessonsAlone) {
    TempDir dir;
    TakeStore store(dir.Path().string(), FileStorage::Files());
    store.Save({"a", 0, 1}, Tone(8000, 0.1, 300, 8000));
    store.Save({"a", 1, 2}, Tone(8000, 0.1, 300, 8000));
    store.Save({"b", 0, 1}, Tone(8000, 0.1, 300, 8000));
    // Returns how many takes it removed and removes the folder; a second call finds none.
    EXPECT_EQ(store.DeleteLesson("a"), 2);
    EXPECT_FALSE(fs::exists(store.Folder("a")));
    EXPECT_EQ(store.CountLesson("b"), 1);
    EXPECT_EQ(store.DeleteLesson("a"), 0);
}

TEST(TakeStore, LessonKeysAreSafeFolderNames) {
    struct Case {
        const char* id;
        const char* path;
        const char* expected; // null: a hash with this prefix
        const char* prefix;
    };
    // Ids like "1234" or "lesson_A-2" are kept as they are, "../../etc" is hashed under "id-", and
    // a lesson with a file path is hashed under "local-" even when it also has an id.
    const Case cases[] = {
        {"1234", "", "1234", nullptr},
        {"lesson_A-2", "", "lesson_A-2", nullptr},
        {"../../etc", "", nullptr, "id-"},
        {"", "/home/me/英语/第一课.info", nullptr, "local-"},
        {"1234", "/home/me/a.info", nullptr, "local-"},
    };
    for (const Case& c : cases) {
        const std::string key = TakeStore::LessonKey(c.id, c.path);
        if (c.expected) {
            EXPECT_EQ(key, c.expected);
            continue;
        }
        EXPECT_EQ(key.rfind(c.prefix, 0), 0u) << key;
        // Hashed keys hold only lowercase letters, digits and '-'.
        EXPECT_EQ(key.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz-"), std::string::npos)
            << key;
    }
    // The hash follows the path: the same path gives the same key, another path another key.
    EXPECT_NE(TakeStore::LessonKey("", "/a/b.info"), TakeStore::LessonKey("", "/a/c.info"));
    EXPECT_EQ(TakeStore::LessonKey("", "/a/b.info"), TakeStore::LessonKey("", "/a/b.info"));
}

TEST(TakeStore, AFullDiskLeavesNoFileBehindAndKeepsTheOlderTakes) {
    TempDir dir;
    const TakeStore::Sentence sentence{"full", 0, 10'000'000};
    // A take saved on the real disk first, which the failing save must leave intact.
    TakeStore roomy(dir.Path().string(), FileStorage::Files());
    roomy.Save(sentence, Tone(16000, 0.2, 300, 8000));

    FullDiskStorage disk(1000);
    TakeStore store(dir.Path().string(), disk);
    try {
        store.Save(sentence, Tone(16000, 2.0, 500, 8000));
        FAIL() << "saved on a full disk";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Local("磁盘已满，录音没有保存"));
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(store.Folder("full")))
        names.push_back(entry.path().filename().string());
    // No partial file of the failed save is left; only take 000001 remains.
    EXPECT_EQ(names, std::vector<std::string>{"0-10000000-000001.flac"});
    EXPECT_EQ(store.Last(sentence)->Samples, Tone(16000, 0.2, 300, 8000).Samples);
}

TEST(TakeStore, ADamagedNewestTakeIsReportedNotPlayed) {
    TempDir dir;
    TakeStore store(dir.Path().string(), FileStorage::Files());
    const std::string path = store.Save({"d", 0, 1}, Tone(16000, 0.5, 300, 8000));
    std::vector<uint8_t> bytes = ReadAll(path);
    // Cutting 100 bytes off the newest take makes Last throw instead of handing back a clip.
    bytes.resize(bytes.size() - 100);
    WriteAll(path, bytes);
    EXPECT_THROW(store.Last({"d", 0, 1}), Exception);
}

TEST(Loudness, ComparesTheTakeWithTheOriginalInWholeDecibels) {
    struct Case {
        double takeAmplitude;
        const char* expected;
    };
    // Halving is 20·log10(0.5) ≈ −6.02 dB, doubling +6.02 dB, a tenth −20 dB; Compare rounds to
    // whole decibels.
    const Case cases[] = {
        {8000, "我的音量和原音相当"},
        {4000, "我的音量比原音低 6 dB"},
        {16000, "我的音量比原音高 6 dB"},
        {800, "我的音量比原音低 20 dB"},
    };
    const double original = Loudness::RmsDb(Tone(16000, 1.0, 440, 8000).Samples);
    // A sine's RMS is amplitude / √2; against full scale 32768 that is about −15.26 dB.
    EXPECT_NEAR(original, 20 * std::log10(8000 / 32768.0 / std::sqrt(2.0)), 0.01);
    for (const Case& c : cases) {
        const double take = Loudness::RmsDb(Tone(16000, 1.0, 440, c.takeAmplitude).Samples);
        EXPECT_EQ(Loudness::Compare(original, take), c.expected) << c.takeAmplitude;
    }
    // Pauses and the silence after the voice do not make a take quieter.
    std::vector<int16_t> padded = Tone(16000, 1.0, 440, 8000).Samples;
    // 0.5 s of zeros before the tone and 1 s of near-silent samples of 3 after it.
    padded.insert(padded.begin(), 8000, 0);
    padded.insert(padded.end(), 16000, 3);
    EXPECT_NEAR(Loudness::SpeechDb(padded, 16000), original, 0.05);
    // Plain RMS spreads the tone's energy over 40000 samples instead of 16000: 10·log10(16000 /
    // 40000) ≈ −3.98 dB.
    EXPECT_LT(Loudness::RmsDb(padded), original - 3);
    // All-zero or empty input gives kSilentDb rather than the log of zero.
    EXPECT_EQ(Loudness::SpeechDb(std::vector<int16_t>(16000, 0), 16000), Loudness::kSilentDb);
    EXPECT_EQ(Loudness::RmsDb(std::vector<int16_t>(100, 0)), Loudness::kSilentDb);
    EXPECT_EQ(Loudness::RmsDb({}), Loudness::kSilentDb);
}

TEST(PcmClip, ConvertsChannelsAndRates) {
    const PcmClip mono{8000, 1, {0, 100, 200, 300}};
    // Mono to stereo copies each sample into both channels.
    EXPECT_EQ(mono.ConvertedTo(8000, 2).Samples,
              (std::vector<int16_t>{0, 0, 100, 100, 200, 200, 300, 300}));
    // Doubling the rate adds midpoints; the last frame has no successor, so 300 repeats.
    EXPECT_EQ(mono.ConvertedTo(16000, 1).Samples,
              (std::vector<int16_t>{0, 50, 100, 150, 200, 250, 300, 300}));
    // Halving the rate keeps every other frame.
    EXPECT_EQ(mono.ConvertedTo(4000, 1).Samples, (std::vector<int16_t>{0, 200}));
    const PcmClip stereo{8000, 2, {100, 300, -100, -300}};
    // Mono averages each frame's channels: (100 + 300) / 2 = 200.
    EXPECT_EQ(stereo.Mono(), (std::vector<int16_t>{200, -200}));
    EXPECT_EQ(stereo.ConvertedTo(8000, 1).Samples, (std::vector<int16_t>{200, -200}));
    // One second at 44100 Hz becomes exactly 16000 frames.
    EXPECT_EQ(Tone(44100, 1.0, 300, 1000).ConvertedTo(16000, 1).Frames(), 16000);
}

} // namespace
} // namespace vorel::test
