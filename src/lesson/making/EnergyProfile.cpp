/*
 * Accumulates decoded PCM into one dB level per 10-ms frame. Add sums the squared channel mixes
 * into an open frame. Close turns that frame into a level and resets the sums. Finish closes a
 * trailing partial frame, so it must follow the last Add for the tail to count. Position and
 * FrameAtOrAfter map between frame indices and 100-ns ticks.
 */
#include "lesson/making/EnergyProfile.h"

#include <algorithm>
#include <cmath>

namespace vorel {

// Rates and channel counts below 1 become 1, and a frame holds at least one sample, so later
// divisions never see zero. At 44,100 Hz a frame is 441 samples.
EnergyProfile::EnergyProfile(int sampleRate, int channels)
    : sampleRate_(std::max(sampleRate, 1)), channels_(std::max(channels, 1)),
      samplesPerFrame_(std::max<int64_t>(sampleRate_ / kFramesPerSecond, 1)) {}

void EnergyProfile::Add(std::span<const int16_t> interleaved) {
    const auto channels = static_cast<size_t>(channels_);
    size_t frames = interleaved.size() / channels;
    const int16_t* at = interleaved.data();
    // Whole runs up to the next 10-ms boundary, so the inner loop has no
    // branch and vectorises.
    while (frames > 0) {
        // A run stops at the frame boundary; e.g. with 441 samples per frame, 300 already in the
        // frame and 500 incoming, the first run is 141.
        const size_t run = std::min(frames, static_cast<size_t>(samplesPerFrame_ - inFrame_));
        int64_t sum = 0;
        if (channels == 1) {
            for (size_t k = 0; k < run; ++k)
                sum += int64_t{at[k]} * at[k];
        } else {
            for (size_t k = 0; k < run; ++k) {
                // Channels are summed before squaring, so the level is that of the mix.
                int64_t mix = 0;
                for (size_t c = 0; c < channels; ++c)
                    mix += at[k * channels + c];
                sum += mix * mix;
            }
        }
        sum_ += sum;
        inFrame_ += static_cast<int64_t>(run);
        samples_ += static_cast<int64_t>(run);
        at += run * channels;
        frames -= run;
        if (inFrame_ == samplesPerFrame_)
            Close();
    }
}

void EnergyProfile::Finish() {
    if (inFrame_ > 0)
        Close();
}

void EnergyProfile::Close() {
    // The channel sum's full scale is 32768 times the channel count, so a constant full-scale mix
    // comes to 0 dB.
    const double fullScale = 32768.0 * channels_;
    const double meanSquare =
        static_cast<double>(sum_) / (static_cast<double>(inFrame_) * fullScale * fullScale);
    // Silence would take the log of zero, so it gets kFloorDb; levels quieter than that are raised
    // to the floor as well.
    const double db = meanSquare > 0 ? 10.0 * std::log10(meanSquare) : kFloorDb;
    levels_.push_back(std::max(static_cast<float>(db), kFloorDb));
    sum_ = 0;
    inFrame_ = 0;
}

int64_t EnergyProfile::Position(size_t frame) const {
    // Capped at the samples added, so the end of the partial last frame is the true duration.
    const int64_t sample = std::min(static_cast<int64_t>(frame) * samplesPerFrame_, samples_);
    return sample * 10'000'000 / sampleRate_;
}

int64_t EnergyProfile::Duration() const {
    return samples_ * 10'000'000 / sampleRate_;
}

size_t EnergyProfile::FrameAtOrAfter(int64_t ticks) const {
    size_t low = 0;
    size_t high = Frames();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        // Binary search, which relies on positions rising with the frame index.
        if (Position(middle) < ticks)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace vorel
