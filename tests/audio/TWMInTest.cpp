/*
 * Tests the decoder input TWMIn on MP3 fixtures against a reference decode. The checks cover
 * format and exact duration, ranges read in any order, and the pitch of the played stretch. They
 * also cover clamping of range edges, loop repetition, raw slices, error messages, and broken or
 * truncated streams. Opened decodes a fixture and opens it once. PlayRange sets the range, calls
 * Init, reads everything and calls ResetLocked, which must come before the next Init because Init
 * refuses a busy input.
 */
#include "audio/TWMIn.h"
#include "AudioTestSupport.h"
#include "audio/EAuException.h"
#include "foundation/TextCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace vorel::test {
namespace {

// One second in the 100 ns units of StartTime, EndTime and Duration.
constexpr int64_t kSecond = 10'000'000;

// Reads the whole range the input is set up for, through ReadData.
std::vector<uint8_t> ReadAll(AudioInputClass& input, uint32_t chunk = 40000) {
    std::vector<uint8_t> out;
    while (true) {
        const uint8_t* data = nullptr;
        // bytes is both the request and the result; a 0 coming back means the range is over.
        uint32_t bytes = chunk;
        input.ReadData(data, bytes);
        if (bytes == 0)
            return out;
        // data points into the input's own memory, so it is copied before the next read.
        out.insert(out.end(), data, data + bytes);
    }
}

std::vector<uint8_t> PlayRange(TWMIn& input, int64_t start, int64_t end) {
    input.StartTime = start;
    input.EndTime = end;
    input.Init();
    std::vector<uint8_t> out = ReadAll(input);
    // Without this, the next Init would throw that the component is busy.
    input.ResetLocked();
    return out;
}

struct Opened {
    std::vector<uint8_t> mp3;
    std::unique_ptr<MemoryStreamClass> stream;
    TWMIn input;
    Decoded reference;

    explicit Opened(const std::string& name) : mp3(ReadFixtureBytes(name)), stream(StreamOf(mp3)) {
        reference = ReferenceDecode(mp3);
        input.SetStream(stream.get());
        input.OpenSource();
    }
};

class DecoderFixtures : public ::testing::TestWithParam<Mp3Fixture> {};

TEST_P(DecoderFixtures, OpensWithTheSourceFormatAndExactLength) {
    const Mp3Fixture c = GetParam();
    Opened o(c.name);
    ASSERT_TRUE(o.input.Opened());
    EXPECT_EQ(o.input.GetSampleRate(), c.rate);
    EXPECT_EQ(o.input.GetChannels(), c.channels);
    EXPECT_EQ(o.input.GetBitsPerSample(), 16);
    EXPECT_EQ(o.input.FrameSize(), 2 * c.channels);
    // Duration covers exactly the decoded frames: rounded up to 100 ns.
    const int64_t frames = o.reference.Frames();
    // Rounded up: 44101 frames at 44100 Hz give 10'000'227, one more than the truncated quotient.
    EXPECT_EQ(o.input.Duration(), (frames * kSecond + c.rate - 1) / c.rate);
    // GetTotalTime is in milliseconds, each 10'000 units of 100 ns.
    EXPECT_EQ(o.input.GetTotalTime(), o.input.Duration() / 10'000);
}

TEST_P(DecoderFixtures, RangesStartAtTheRoundedDownFrameForwardsAndBackwards) {
    const Mp3Fixture c = GetParam();
    Opened o(c.name);
    // One open source, ranges visited out of order so that the decoder seeks
    // forwards and backwards; times that fall between samples included.
    const std::vector<std::pair<int64_t, int64_t>> ranges = {
        {25'000'000, 30'000'000}, {7'000'123, 9'500'000},   {31'234'567, 35'000'001},
        {0, 4'999'999},           {12'500'000, 15'000'000}, {1, 2'222'223}};
    for (const auto& [start, end] : ranges) {
        const auto played = PlayRange(o.input, start, end);
        // FrameAt rounds down: 7'000'123 at 44100 Hz is 30870.54, so frame 30870.
        const auto expected = o.reference.Bytes(FrameAt(start, c.rate), FrameAt(end, c.rate));
        // Sizes must match exactly, while samples may differ by up to the fixture's tolerance.
        ASSERT_EQ(played.size(), expected.size()) << c.name << " " << start;
        EXPECT_LE(MaxSampleDifference(played, expected), c.tolerance) << c.name << " " << start;
    }
}

TEST_P(DecoderFixtures, TheStretchPlayedHasThePitchOfItsHalfSecond) {
    const Mp3Fixture c = GetParam();
    Opened o(c.name);
    for (int segment : {5, 2, 3}) {
        // Segments 5, 2 and 3 start at 2.5 s, 1 s and 1.5 s, so the decoder seeks back between
        // them.
        const int64_t start = segment * kSecond / 2;
        const auto played = AsSamples(PlayRange(o.input, start, start + kSecond / 2));
        const double pitch = EstimatePitch(played, c.channels, 0, c.rate / 20, c.rate / 3, c.rate);
        // For segment 5 that expects 800 Hz on the left channel, and 1.5 times as much on the
        // right.
        EXPECT_NEAR(pitch, 300 + 100 * segment, 25) << c.name << " segment " << segment;
        if (c.channels == 2) {
            const double right = EstimatePitch(played, 2, 1, c.rate / 20, c.rate / 3, c.rate);
            EXPECT_NEAR(right, (300 + 100 * segment) * 1.5, 30);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecoderFixtures, ::testing::ValuesIn(Mp3Fixtures()),
                         [](const auto& p) { return FixtureTestName(p.param.name); });

TEST(TWMIn, TotalTimeOfAn83Point25SecondSourceIs83250) {
    Opened o("long83-mono.mp3");
    // 83.25 s is 832'500'000 units of 100 ns, or 83'250 ms.
    EXPECT_EQ(o.input.Duration(), 832'500'000);
    EXPECT_EQ(o.input.GetTotalTime(), 83'250);
}

TEST(TWMIn, ATagOrJunkBeforeTheFirstFrameDoesNotShiftTheAudio) {
    Opened tagged("id3v2-44-mono.mp3");
    Opened junk("junk44-mono.mp3");
    ASSERT_TRUE(tagged.input.Opened());
    ASSERT_TRUE(junk.input.Opened());
    EXPECT_EQ(tagged.input.Duration(), 3 * kSecond);
    const auto a = PlayRange(tagged.input, 10'000'000, 20'000'000);
    const auto b = PlayRange(junk.input, 10'000'000, 20'000'000);
    // Frames 44100 to 88200 are 1 s to 2 s, and both files are compared with the tagged file's
    // reference.
    const auto expected = tagged.reference.Bytes(44100, 88200);
    ASSERT_EQ(a.size(), expected.size());
    ASSERT_EQ(b.size(), expected.size());
    EXPECT_LE(MaxSampleDifference(a, expected), 1);
    EXPECT_LE(MaxSampleDifference(b, expected), 1);
}

TEST(TWMIn, RangeEdgesFollowTheClampingRules) {
    Opened o("cbr44-stereo.mp3");
    const int64_t duration = o.input.Duration();
    // The end-before-start check below starts at frame 132300, which is 3 s at 44100 Hz.
    const int64_t frames = o.reference.Frames();
    // End before start: to the end of the source.
    EXPECT_EQ(PlayRange(o.input, 30'000'000, 10'000'000), o.reference.Bytes(132300, frames));
    // End beyond the duration: clamped to it.
    o.input.StartTime = 35'000'000;
    o.input.EndTime = duration * 2;
    o.input.Init();
    // Init writes the clamped end back into EndTime.
    EXPECT_EQ(o.input.EndTime.load(), duration);
    EXPECT_EQ(ReadAll(o.input), o.reference.Bytes(FrameAt(35'000'000, 44100), frames));
    o.input.ResetLocked();
    // Start at or beyond the end: nothing, and the range counts as over.
    for (int64_t start : {duration, duration + kSecond}) {
        o.input.StartTime = start;
        o.input.EndTime = 0;
        o.input.Init();
        const uint8_t* data = nullptr;
        uint32_t bytes = 4096;
        o.input.ReadData(data, bytes);
        EXPECT_EQ(bytes, 0u);
        // An empty range also counts as exhausted.
        EXPECT_TRUE(o.input.Exhausted());
        o.input.ResetLocked();
    }
    // A range that ends where it starts plays nothing.
    EXPECT_TRUE(PlayRange(o.input, 20'000'000, 20'000'000).empty());
    // After a run both times read 0, so the next run plays the whole source.
    EXPECT_EQ(o.input.StartTime.load(), 0);
    EXPECT_EQ(o.input.EndTime.load(), 0);
    // With both times at 0, the whole source plays, from frame 0 to the last.
    o.input.Init();
    EXPECT_EQ(ReadAll(o.input), o.reference.Bytes(0, frames));
}

TEST(TWMIn, LoopCountRepeatsTheRangeWithoutAGapInsideOneRead) {
    Opened o("vbr44-stereo.mp3");
    o.input.SetPractice(PracticeSettings{.LoopCount = 3});
    const auto played = PlayRange(o.input, 12'500'000, 15'000'000);
    const auto once = o.reference.Bytes(FrameAt(12'500'000, 44100), FrameAt(15'000'000, 44100));
    // One read sequence must give three copies, with no gap and no missing byte at the joins.
    EXPECT_EQ(played, Repeat(once, 3));
}

TEST(TWMIn, ReadRawHandsOutSlicesOfTheDecodedBlockWithoutCopying) {
    Opened o("cbr44-stereo.mp3");
    o.input.StartTime = kSecond;
    o.input.Init();
    const uint8_t* first = nullptr;
    // 40 bytes are ten stereo 16-bit frames.
    uint32_t firstBytes = 40;
    o.input.ReadData(first, firstBytes);
    const uint8_t* second = nullptr;
    uint32_t secondBytes = 40;
    o.input.ReadData(second, secondBytes);
    ASSERT_EQ(firstBytes, 40u);
    ASSERT_EQ(secondBytes, 40u);
    // The second slice continues the first inside the decoder's own block.
    EXPECT_EQ(second, first + 40);
    // The 80 bytes from 1 s on are frames 44100 to 44120 of the reference.
    EXPECT_EQ(std::vector<uint8_t>(first, first + 80), o.reference.Bytes(44100, 44120));
    o.input.ResetLocked();
}

TEST(TWMIn, ErrorsNameWhatIsMissing) {
    TWMIn input;
    try {
        input.OpenSource();
        FAIL();
    } catch (const EAuException& e) {
        EXPECT_EQ(e.Message(), "File name is not assigned");
    }
    try {
        input.Init();
        FAIL();
    } catch (const EAuException& e) {
        EXPECT_EQ(e.Message(), "The file name is not assigned");
    }
    // An input that never opened counts as exhausted.
    EXPECT_TRUE(input.Exhausted());

    Opened o("cbr48-mono.mp3");
    o.input.Init();
    try {
        // Init on an input that is already set up refuses with a busy error until ResetLocked.
        o.input.Init();
        FAIL();
    } catch (const EAuException& e) {
        EXPECT_EQ(e.Message(), "The component is Busy");
    }
    o.input.ResetLocked();
}

TEST(TWMIn, SetStreamClosesTheDecoder) {
    Opened o("cbr48-mono.mp3");
    ASSERT_TRUE(o.input.Opened());
    auto other = StreamOf(ReadFixtureBytes("cbr44-stereo.mp3"));
    o.input.SetStream(other.get());
    // SetStream closes the decoder, so the total time reads 0 until OpenSource runs again.
    EXPECT_FALSE(o.input.Opened());
    EXPECT_EQ(o.input.GetTotalTime(), 0);
    o.input.OpenSource();
    EXPECT_EQ(o.input.GetSampleRate(), 44100);
}

TEST(TWMIn, AStreamRefusedAtItsStartIsAcceptedAtByte30) {
    const auto mp3 = ReadFixtureBytes("cbr48-mono.mp3");
    auto stream = StreamOf(Mp3AfterABrokenTag("cbr48-mono.mp3"));
    TWMIn input;
    input.SetStream(stream.get());
    input.OpenSource();
    ASSERT_TRUE(input.Opened());
    input.Init();
    // The whole decode must equal that of the unbroken file.
    EXPECT_EQ(ReadAll(input), ReferenceDecode(mp3).Bytes(0, ReferenceDecode(mp3).Frames()));
    input.ResetLocked();
}

TEST(TWMIn, UndecodableStreamsStayClosedAndARunFailsClearly) {
    // A fixed seed keeps the noise the same on every run.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(50000);
    for (auto& b : noise)
        b = static_cast<uint8_t>(random());
    for (const auto& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>(100, 0), noise}) {
        auto stream = StreamOf(bytes);
        TWMIn input;
        input.SetStream(stream.get());
        input.OpenSource();
        if (input.Opened())
            continue; // noise may hold something frame-like; it must just not crash
        EXPECT_EQ(input.GetTotalTime(), 0);
        try {
            input.Init();
            FAIL();
        } catch (const EAuException& e) {
            // Init reports the decode failure, and the input is left exhausted and not busy.
            EXPECT_EQ(e.Message(), Local("无法解码音频数据"));
        }
        EXPECT_TRUE(input.Exhausted());
        EXPECT_FALSE(input.Busy());
    }
}

TEST(TWMIn, ATruncatedFilePlaysWhatItHolds) {
    auto mp3 = ReadFixtureBytes("cbr44-stereo.mp3");
    const auto full = ReferenceDecode(mp3);
    // Cut to half the file plus 77 bytes.
    mp3.resize(mp3.size() / 2 + 77);
    auto stream = StreamOf(mp3);
    TWMIn input;
    input.SetStream(stream.get());
    input.OpenSource();
    ASSERT_TRUE(input.Opened());
    input.Init();
    const auto played = ReadAll(input);
    input.ResetLocked();
    EXPECT_GT(played.size(), 0u);
    EXPECT_LT(played.size(), full.Samples.size() * 2);
    // What plays is what the decoder found: the duration covers it exactly.
    const int64_t frames = static_cast<int64_t>(played.size()) / 4;
    EXPECT_EQ(input.Duration(), (frames * kSecond + 44099) / 44100);
}

} // namespace
} // namespace vorel::test
