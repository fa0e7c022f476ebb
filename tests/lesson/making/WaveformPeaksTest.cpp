/*
 * Checks WaveformPeaks, which takes interleaved 16-bit samples through repeated Add calls followed
 * by Finish. It averages the channels of each frame and keeps the minimum and maximum of every
 * bucket; the expected values imply 256 frames per bucket. Range answers min/max queries over
 * spans of time in 100-ns units, using a coarse level as well as the fine buckets. Frames,
 * Duration and MemoryBytes report totals. The last tests check that RecordingProfile's decode
 * produces the same peaks as a reference decode, and that a cancelled analysis returns nothing.
 */
#include "lesson/making/WaveformPeaks.h"

#include "AudioTestSupport.h"
#include "foundation/FileStreamClass.h"
#include "lesson/making/RecordingProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace vorel::test {
namespace {

using Peak = WaveformPeaks::Peak;

// Feeds the samples in chunks of block values, with a shorter last chunk, then calls Finish so a
// partial last bucket is kept. For example, 300 frames give a full bucket of 256 and a second of
// 44.
WaveformPeaks PeaksOf(const std::vector<int16_t>& interleaved, int rate, int channels,
                      size_t block) {
    WaveformPeaks peaks(rate, channels);
    for (size_t at = 0; at < interleaved.size(); at += block)
        peaks.Add(std::span(interleaved).subspan(at, std::min(block, interleaved.size() - at)));
    peaks.Finish();
    return peaks;
}

struct PeakCase {
    std::string name;
    int channels;
    int64_t frames;
    // Channel c of frame n.
    std::function<int16_t(int64_t n, int c)> sample;
    std::vector<Peak> expected;
};

std::vector<PeakCase> PeakCases() {
    return {
        {"constant with a partial last bucket",
         1,
         300,
         [](int64_t, int) { return int16_t{1000}; },
         {{1000, 1000}, {1000, 1000}}},
        {"square wave of period 64",
         1,
         512,
         [](int64_t n, int) { return int16_t(n % 64 < 32 ? 12000 : -12000); },
         {{-12000, 12000}, {-12000, 12000}}},
        {"ramp",
         1,
         512,
         [](int64_t n, int) { return static_cast<int16_t>(n); },
         {{0, 255}, {256, 511}}},
        {"tone at a quarter of the rate, then silence",
         1,
         512,
         [](int64_t n, int) {
             // A four-sample cycle at a quarter of the rate; from frame 256 on it is silence, so
             // the second bucket is {0, 0}.
             static constexpr int16_t kCycle[] = {0, 20000, 0, -20000};
             return n < 256 ? kCycle[n % 4] : int16_t{0};
         },
         {{-20000, 20000}, {0, 0}}},
        {"full scale both ways",
         1,
         256,
         [](int64_t n, int) { return n == 7 ? int16_t{-32768} : int16_t{32767}; },
         {{-32768, 32767}}},
        {"opposite stereo channels cancel",
         2,
         256,
         [](int64_t, int c) { return c == 0 ? int16_t{8000} : int16_t{-8000}; },
         {{0, 0}}},
        {"stereo mean rounds toward zero",
         2,
         260,
         [](int64_t n, int c) {
             // Mean of 1000 and 3001 is 2000.5 and becomes 2000; mean of −1000 and −3001 becomes
             // −2000, so the mean truncates toward zero rather than flooring. Frames 256–259 form
             // the partial second bucket.
             return n < 256 ? (c == 0 ? int16_t{1000} : int16_t{3001})
                            : (c == 0 ? int16_t{-1000} : int16_t{-3001});
         },
         {{2000, 2000}, {-2000, -2000}}},
    };
}

TEST(WaveformPeaksTest, MinimumAndMaximumOfEveryBucket) {
    for (const PeakCase& c : PeakCases()) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> samples;
        for (int64_t n = 0; n < c.frames; ++n)
            for (int ch = 0; ch < c.channels; ++ch)
                samples.push_back(c.sample(n, ch));
        // One block, odd blocks that split buckets, tiny blocks (a decoder
        // hands out whole sample frames).
        const auto frames = [&](size_t n) { return n * static_cast<size_t>(c.channels); };
        // The three block sizes must give identical buckets: the whole input at once, 1237 frames
        // (not a multiple of 256, so buckets are split across Add calls), and 3 frames at a time.
        for (const size_t block : {samples.size(), frames(1237), frames(3)}) {
            SCOPED_TRACE(block);
            const WaveformPeaks peaks = PeaksOf(samples, 8000, c.channels, block);
            EXPECT_EQ(peaks.Buckets(), c.expected);
            EXPECT_EQ(peaks.Frames(), c.frames);
        }
    }
}

TEST(WaveformPeaksTest, RangesAcrossTheCoarseLevelFindTheSpike) {
    // 200 buckets of silence with one spike in bucket 100 and a dip in 3.
    constexpr int kRate = 25'600; // 100 buckets a second: bucket i starts at i × 10 ms
    std::vector<int16_t> samples(200 * 256, 0);
    samples[100 * 256 + 17] = 30000;
    samples[3 * 256] = -500;
    const WaveformPeaks peaks = PeaksOf(samples, kRate, 1, 4096);
    constexpr int64_t kBucket = 100'000; // 10 ms in 100-ns units
    struct RangeCase {
        int64_t start, end;
        Peak expected;
    };
    // The cases show that end is exclusive ({0, 100 buckets} misses the spike in bucket 100), that
    // a span inside a bucket returns that whole bucket's peak, and that past-the-end or empty
    // spans give {0, 0}. The 64..128 case implies that a coarse block spans 64 buckets.
    const RangeCase cases[] = {
        {0, 200 * kBucket, {-500, 30000}},
        {64 * kBucket, 128 * kBucket, {0, 30000}},            // exactly one coarse block
        {70 * kBucket, 190 * kBucket, {0, 30000}},            // fine, coarse, fine
        {0, 100 * kBucket, {-500, 0}},                        // ends before the spike
        {101 * kBucket, 200 * kBucket, {0, 0}},               // starts after it
        {100 * kBucket + 10, 100 * kBucket + 20, {0, 30000}}, // inside its bucket
        {4 * kBucket, 64 * kBucket, {0, 0}},
        {300 * kBucket, 400 * kBucket, {0, 0}}, // past the end
        {50 * kBucket, 50 * kBucket, {0, 0}},   // empty
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        EXPECT_EQ(peaks.Range(c.start, c.end), c.expected);
    }
    // 200 buckets of 10 ms each make 2 s, which is 2 × 10,000,000 units of 100 ns.
    EXPECT_EQ(peaks.Duration(), 2 * 10'000'000);
}

TEST(WaveformPeaksTest, AnHourCostsAFewMegabytes) {
    // A minute of 44.1 kHz stereo, fed as a decoder would; an hour is sixty.
    WaveformPeaks peaks(44100, 2);
    const std::vector<int16_t> block(2 * 4410, 123);
    // 600 blocks of 4410 frames each make 2,646,000 frames, which is one minute at 44.1 kHz.
    for (int i = 0; i < 600; ++i)
        peaks.Add(block);
    peaks.Finish();
    EXPECT_EQ(peaks.Frames(), 44100 * 60);
    // Sixty minutes of peaks must stay under 3 MiB (3,145,728 bytes).
    EXPECT_LT(peaks.MemoryBytes() * 60, size_t{3} << 20);
    EXPECT_EQ(peaks.Range(0, peaks.Duration()), (Peak{123, 123}));
}

// The analysis rides on the program's own decoder: its peaks are those of
// libmpg123's output, bucket for bucket.
TEST(WaveformPeaksTest, AnalysisPeaksMatchTheReferenceDecode) {
    // The reference peaks are built from one block holding the whole reference decode. Requiring
    // more than 10 buckets keeps the comparison from passing on a near-empty result.
    for (const std::string name : {"cbr44-stereo.mp3", "vbr22-mono.mp3"}) {
        SCOPED_TRACE(name);
        const Decoded reference = ReferenceDecode(ReadFixtureBytes(name));
        FileStreamClass file(AudioFixturePath(name), FileStreamClass::kGenericRead,
                             FileStreamClass::kShareRead);
        const RecordingProfile::Result result = RecordingProfile::Decode(file);
        const WaveformPeaks expected = PeaksOf(reference.Samples, reference.Rate,
                                               reference.Channels, reference.Samples.size());
        ASSERT_GT(expected.Buckets().size(), 10u);
        EXPECT_EQ(result.Peaks.Buckets(), expected.Buckets());
        EXPECT_EQ(result.Peaks.Frames(), reference.Frames());
    }
}

TEST(WaveformPeaksTest, ACancelledAnalysisGivesNothing) {
    FileStreamClass file(AudioFixturePath("cbr44-stereo.mp3"), FileStreamClass::kGenericRead,
                         FileStreamClass::kShareRead);
    // The flag is set before Analyse starts, so the analysis must stop and return an empty
    // optional.
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(RecordingProfile::Analyse(file, cancelled).has_value());
}

} // namespace
} // namespace vorel::test
