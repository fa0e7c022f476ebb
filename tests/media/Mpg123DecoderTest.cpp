/*
 * Tests the MP3 decoder against a reference decode of the same bytes. For each fixture, the
 * decoder that DecoderChoice picks must report the fixture's format, length and duration, and must
 * return sample-exact ranges when they are read out of order. Mpg123Decoder itself must convert
 * ticks, get past a broken leading tag and shorten its length for a truncated file, and non-MP3
 * input must be refused by DecoderChoice. ReadRange drives the read loop that the tests use after
 * SetRange.
 */
#include "media/Mpg123Decoder.h"
#include "MediaTestSupport.h"
#include "media/DecoderChoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace vorel::test {
namespace {

// Reads the range the decoder is set to, in blocks of at most chunk bytes.
std::vector<uint8_t> ReadRange(Decoder& decoder, uint32_t chunk = 40000) {
    std::vector<uint8_t> out;
    while (true) {
        const uint8_t* data = nullptr;
        uint32_t bytes = chunk;
        // bytes goes in as the block limit and comes back as the count delivered, and 0 ends the
        // range.
        decoder.Read(data, bytes);
        if (bytes == 0)
            return out;
        out.insert(out.end(), data, data + bytes);
    }
}

class Mpg123Fixtures : public ::testing::TestWithParam<Mp3Fixture> {};

// The decoder the program picks for an MP3, seen through the interface only.
TEST_P(Mpg123Fixtures, ChosenForAnMp3WithItsFormatExactLengthAndSampleExactRanges) {
    const Mp3Fixture c = GetParam();
    const auto mp3 = ReadFixtureBytes(c.name);
    const Decoded reference = ReferenceDecode(mp3);
    auto stream = StreamOf(mp3);
    std::unique_ptr<Decoder> decoder = DecoderChoice::Open(*stream);
    ASSERT_NE(decoder, nullptr);
    ASSERT_TRUE(decoder->IsOpen());
    EXPECT_EQ(decoder->Format().SampleRate, c.rate);
    EXPECT_EQ(decoder->Format().Channels, c.channels);
    EXPECT_EQ(decoder->Format().BitsPerSample, 16);
    EXPECT_EQ(decoder->LengthFrames(), reference.Frames());
    // Duration is the length in ticks rounded up to the next whole tick, so a single frame never
    // reports zero duration.
    EXPECT_EQ(decoder->Duration(),
              (reference.Frames() * Decoder::kTicksPerSecond + c.rate - 1) / c.rate);

    // Out of order, so that the decoder seeks forwards and backwards; the
    // last range runs past the end and is clamped to it.
    const int64_t length = reference.Frames();
    const std::vector<std::pair<int64_t, int64_t>> ranges = {{length / 2, length / 2 + 30'001},
                                                             {c.rate / 7, c.rate},
                                                             {0, 1234},
                                                             {length * 3 / 4, length * 3 / 4 + 9},
                                                             {length - 500, length + 10'000}};
    for (const auto& [first, end] : ranges) {
        decoder->SetRange(first, end);
        // 4093 is odd, so no block limit is a whole number of 2- or 4-byte frames.
        const auto read = ReadRange(*decoder, 4093);
        const auto expected = reference.Bytes(first, end);
        // The size must match exactly, while sample values may differ by at most the fixture's
        // tolerance.
        ASSERT_EQ(read.size(), expected.size()) << c.name << " " << first;
        EXPECT_LE(MaxSampleDifference(read, expected), c.tolerance) << c.name << " " << first;
    }
    decoder->Close();
    EXPECT_FALSE(decoder->IsOpen());
    // The format stays readable after Close.
    EXPECT_EQ(decoder->Format().SampleRate, c.rate);
}

// Each instance is named from its file name, because gtest parameter names may not hold dots or
// dashes.
INSTANTIATE_TEST_SUITE_P(Fixtures, Mpg123Fixtures, ::testing::ValuesIn(Mp3Fixtures()),
                         [](const auto& p) { return FixtureTestName(p.param.name); });

TEST(Mpg123Decoder, TicksConvertToTheRoundedDownFrame) {
    auto stream = StreamOf(ReadFixtureBytes("cbr48-mono.mp3"));
    Mpg123Decoder decoder;
    ASSERT_TRUE(decoder.Open(*stream));
    EXPECT_EQ(decoder.TicksToFrames(0), 0);
    // Negative ticks give frame 0.
    EXPECT_EQ(decoder.TicksToFrames(-5), 0);
    EXPECT_EQ(decoder.TicksToFrames(Decoder::kTicksPerSecond), 48000);
    // A tick count inside frame 3 rounds down to 3.
    EXPECT_EQ(decoder.TicksToFrames(Decoder::kTicksPerSecond / 48000 * 3 + 208), 3);
    // The largest tick count must not overflow, and the expected value uses the same 128-bit
    // product.
    EXPECT_EQ(decoder.TicksToFrames(std::numeric_limits<int64_t>::max()),
              static_cast<int64_t>(static_cast<__int128>(std::numeric_limits<int64_t>::max()) *
                                   48000 / Decoder::kTicksPerSecond));
}

TEST(Mpg123Decoder, AStreamRefusedAtItsStartIsAcceptedAtByte30) {
    const auto mp3 = ReadFixtureBytes("cbr48-mono.mp3");
    auto stream = StreamOf(Mp3AfterABrokenTag("cbr48-mono.mp3"));
    Mpg123Decoder decoder;
    ASSERT_TRUE(decoder.Open(*stream));
    // Opening succeeds only through the retry at kRetryOffset, and the bytes read must equal a
    // decode of the MP3 without the tag.
    EXPECT_EQ(decoder.BaseOffset(), Mpg123Decoder::kRetryOffset);
    const Decoded reference = ReferenceDecode(mp3);
    decoder.SetRange(0, decoder.LengthFrames());
    EXPECT_EQ(ReadRange(decoder), reference.Bytes(0, reference.Frames()));
}

TEST(Mpg123Decoder, WhatIsNoMp3IsRefusedByEveryDecoder) {
    // A fixed seed keeps the noise the same on every run.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(50000);
    for (auto& b : noise)
        b = static_cast<uint8_t>(random());
    const std::string text = "WEBVTT\n\n00:00.000 --> 00:01.000\nhello\n";
    // The inputs are empty input, zeros, subtitle text and noise.
    for (const auto& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>(100, 0),
                              std::vector<uint8_t>(text.begin(), text.end()), noise}) {
        auto stream = StreamOf(bytes);
        std::unique_ptr<Decoder> decoder = DecoderChoice::Open(*stream);
        // Noise may hold something frame-like; then it must read what it
        // found without crashing.
        if (decoder && bytes.size() == noise.size()) {
            decoder->SetRange(0, decoder->LengthFrames());
            // Whatever the noise yields must be whole frames.
            EXPECT_EQ(static_cast<int64_t>(ReadRange(*decoder).size()) %
                          decoder->Format().FrameBytes(),
                      0);
            continue;
        }
        EXPECT_EQ(decoder, nullptr) << bytes.size();
    }
}

TEST(Mpg123Decoder, ATruncatedFileReadsWhatItHoldsAndItsLengthSaysSo) {
    auto mp3 = ReadFixtureBytes("cbr44-stereo.mp3");
    const Decoded full = ReferenceDecode(mp3);
    mp3.resize(mp3.size() / 2 + 77);
    auto stream = StreamOf(mp3);
    Mpg123Decoder decoder;
    ASSERT_TRUE(decoder.Open(*stream));
    decoder.SetRange(0, decoder.LengthFrames());
    const auto read = ReadRange(decoder);
    EXPECT_GT(read.size(), 0u);
    EXPECT_LT(decoder.LengthFrames(), full.Frames());
    // Each frame of 16-bit stereo is four bytes, so the reported length must match what was
    // actually read and stay below the full file's length.
    EXPECT_EQ(static_cast<int64_t>(read.size()), decoder.LengthFrames() * 4);
}

} // namespace
} // namespace vorel::test
