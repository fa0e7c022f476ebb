#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vorel {

// The lowest and highest sample of every 256 sample frames of a recording
// (the channels' mean), enough to draw any zoom from a few seconds to the
// whole hour. Fed block by block while decoding; an hour of 44.1 kHz audio
// costs about 2.5 MB. A second level of 64 buckets each keeps drawing the
// whole hour cheap.
class WaveformPeaks {
public:
    static constexpr int64_t kFramesPerBucket = 256;
    static constexpr size_t kBucketsPerBlock = 64;

    struct Peak {
        int16_t Min = 0;
        int16_t Max = 0;
        bool operator==(const Peak&) const = default;
    };

    WaveformPeaks(int sampleRate, int channels);

    // Interleaved signed 16-bit samples; a partial sample frame is ignored.
    void Add(std::span<const int16_t> interleaved);
    // Closes the last partial bucket.
    void Finish();

    const std::vector<Peak>& Buckets() const { return buckets_; }
    int SampleRate() const { return sampleRate_; }
    // Sample frames added.
    int64_t Frames() const { return frames_; }
    // The audio added, in 100-ns units.
    int64_t Duration() const;
    // Min and max over [start, end) in 100-ns units, whole buckets that it
    // touches; {0, 0} for an empty or outside range.
    Peak Range(int64_t start, int64_t end) const;
    size_t MemoryBytes() const;

private:
    void Close();
    size_t BucketAt(int64_t position, bool roundUp) const;

    int sampleRate_;
    int channels_;
    int64_t frames_ = 0;
    int64_t inBucket_ = 0;
    int32_t min_ = 0;
    int32_t max_ = 0;
    std::vector<Peak> buckets_;
    std::vector<Peak> blocks_; // one per kBucketsPerBlock complete buckets
};

} // namespace vorel
