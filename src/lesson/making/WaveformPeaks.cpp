/*
 * Builds min/max peaks while audio is fed in. Add folds frames into the current bucket, and Close
 * stores the bucket, plus a merged block after each kBucketsPerBlock buckets. Finish closes the
 * last partial bucket, and Range answers queries from buckets and blocks together.
 */
#include "lesson/making/WaveformPeaks.h"

#include <algorithm>
#include <limits>

namespace vorel {

namespace {

WaveformPeaks::Peak Merge(WaveformPeaks::Peak a, WaveformPeaks::Peak b) {
    return {std::min(a.Min, b.Min), std::max(a.Max, b.Max)};
}

// Min starts at its highest and Max at its lowest, so merging kEmpty with any peak gives that
// peak.
constexpr WaveformPeaks::Peak kEmpty{std::numeric_limits<int16_t>::max(),
                                     std::numeric_limits<int16_t>::min()};

} // namespace

WaveformPeaks::WaveformPeaks(int sampleRate, int channels)
    : sampleRate_(std::max(sampleRate, 1)), channels_(std::max(channels, 1)) {}

void WaveformPeaks::Add(std::span<const int16_t> interleaved) {
    const auto channels = static_cast<size_t>(channels_);
    size_t frames = interleaved.size() / channels;
    const int16_t* at = interleaved.data();
    while (frames > 0) {
        const size_t run = std::min(frames, static_cast<size_t>(kFramesPerBucket - inBucket_));
        // A bucket left part-filled by the previous Add resumes from its stored min_ and max_.
        int32_t low = inBucket_ > 0 ? min_ : std::numeric_limits<int32_t>::max();
        int32_t high = inBucket_ > 0 ? max_ : std::numeric_limits<int32_t>::min();
        // Runs of one bucket without branches, so the loops vectorise.
        if (channels == 1) {
            for (size_t k = 0; k < run; ++k) {
                low = std::min<int32_t>(low, at[k]);
                high = std::max<int32_t>(high, at[k]);
            }
        } else {
            for (size_t k = 0; k < run; ++k) {
                int32_t sum = 0;
                for (size_t c = 0; c < channels; ++c)
                    sum += at[k * channels + c];
                // Integer division truncates toward zero: a stereo frame of 3 and -4 sums to -1
                // and gives 0.
                const int32_t mean = sum / channels_;
                low = std::min(low, mean);
                high = std::max(high, mean);
            }
        }
        min_ = low;
        max_ = high;
        inBucket_ += static_cast<int64_t>(run);
        frames_ += static_cast<int64_t>(run);
        at += run * channels;
        frames -= run;
        if (inBucket_ == kFramesPerBucket)
            Close();
    }
}

void WaveformPeaks::Finish() {
    if (inBucket_ > 0)
        Close();
    buckets_.shrink_to_fit();
    blocks_.shrink_to_fit();
}

void WaveformPeaks::Close() {
    buckets_.push_back({static_cast<int16_t>(min_), static_cast<int16_t>(max_)});
    inBucket_ = 0;
    if (buckets_.size() % kBucketsPerBlock == 0) {
        Peak block = kEmpty;
        for (auto it = buckets_.end() - kBucketsPerBlock; it != buckets_.end(); ++it)
            block = Merge(block, *it);
        blocks_.push_back(block);
    }
}

int64_t WaveformPeaks::Duration() const {
    // 44,100 frames at 44,100 Hz give 10,000,000, one second.
    return frames_ * 10'000'000 / sampleRate_;
}

size_t WaveformPeaks::BucketAt(int64_t position, bool roundUp) const {
    if (position <= 0)
        return 0;
    // position × rate stays below 2^63 for recordings shorter than 200 days.
    const int64_t frame = position * sampleRate_ / 10'000'000;
    const int64_t bucket =
        roundUp ? (frame + kFramesPerBucket - 1) / kFramesPerBucket : frame / kFramesPerBucket;
    return std::min(static_cast<size_t>(bucket), buckets_.size());
}

WaveformPeaks::Peak WaveformPeaks::Range(int64_t start, int64_t end) const {
    const size_t first = BucketAt(start, false);
    // While first lies inside the data, last is at least first + 1, so a range inside one bucket
    // still reads that bucket.
    const size_t last = std::max(BucketAt(end, true), std::min(first + 1, buckets_.size()));
    if (end <= start || first >= last)
        return {};
    Peak peak = kEmpty;
    size_t i = first;
    for (; i < last && i % kBucketsPerBlock != 0; ++i)
        peak = Merge(peak, buckets_[i]);
    // Blocks exist only for complete groups of kBucketsPerBlock buckets. The tail of a partial
    // group is therefore merged bucket by bucket in the last loop.
    for (; i + kBucketsPerBlock <= last && i / kBucketsPerBlock < blocks_.size();
         i += kBucketsPerBlock)
        peak = Merge(peak, blocks_[i / kBucketsPerBlock]);
    for (; i < last; ++i)
        peak = Merge(peak, buckets_[i]);
    return peak;
}

size_t WaveformPeaks::MemoryBytes() const {
    return (buckets_.capacity() + blocks_.capacity()) * sizeof(Peak);
}

} // namespace vorel
