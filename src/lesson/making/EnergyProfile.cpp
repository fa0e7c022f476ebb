#include "lesson/making/EnergyProfile.h"

#include <algorithm>
#include <cmath>

namespace vorel {

EnergyProfile::EnergyProfile(int sampleRate, int channels)
    : sampleRate_(std::max(sampleRate, 1)), channels_(std::max(channels, 1)),
      samplesPerFrame_(std::max<int64_t>(sampleRate_ / kFramesPerSecond, 1)) {}

void EnergyProfile::Add(std::span<const int16_t> interleaved) {
    const size_t channels = static_cast<size_t>(channels_);
    for (size_t i = 0; i + channels <= interleaved.size(); i += channels) {
        int32_t mix = 0;
        for (size_t c = 0; c < channels; ++c)
            mix += interleaved[i + c];
        const double sample = static_cast<double>(mix) / (32768.0 * channels_);
        sum_ += sample * sample;
        ++samples_;
        if (++inFrame_ == samplesPerFrame_)
            Close();
    }
}

void EnergyProfile::Finish() {
    if (inFrame_ > 0)
        Close();
}

void EnergyProfile::Close() {
    const double meanSquare = sum_ / static_cast<double>(inFrame_);
    const double db = meanSquare > 0 ? 10.0 * std::log10(meanSquare) : kFloorDb;
    levels_.push_back(std::max(static_cast<float>(db), kFloorDb));
    sum_ = 0;
    inFrame_ = 0;
}

int64_t EnergyProfile::Position(size_t frame) const {
    const int64_t sample = std::min(static_cast<int64_t>(frame) * samplesPerFrame_, samples_);
    return sample * 10'000'000 / sampleRate_;
}

int64_t EnergyProfile::Duration() const {
    return samples_ * 10'000'000 / sampleRate_;
}

} // namespace vorel
