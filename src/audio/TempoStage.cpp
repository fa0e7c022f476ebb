#include "audio/TempoStage.h"

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>

namespace vorel {

namespace {

constexpr float kScale = 32768.0F;
// Frames moved through the float scratch buffer at a time.
constexpr int64_t kChunkFrames = 4096;

int16_t ToSample(float value) {
    const float scaled = std::nearbyint(value * kScale);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0F, 32767.0F));
}

} // namespace

TempoStage::TempoStage() : touch_(std::make_unique<soundtouch::SoundTouch>()) {
    // The quick search for the best overlap costs a third of the full one and
    // is not heard on speech; it keeps the start of a stretched range prompt.
    touch_->setSetting(SETTING_USE_QUICKSEEK, 1);
}

TempoStage::~TempoStage() = default;

void TempoStage::Begin(int sampleRate, int channels, int32_t tempoPercent) {
    if (sampleRate != sampleRate_ || channels != channels_) {
        touch_->setSampleRate(static_cast<unsigned>(sampleRate));
        touch_->setChannels(static_cast<unsigned>(channels));
        sampleRate_ = sampleRate;
        channels_ = channels;
    }
    touch_->clear();
    touch_->setTempo(tempoPercent / 100.0);
}

void TempoStage::Put(std::span<const int16_t> samples) {
    const auto channels = static_cast<std::size_t>(channels_);
    scratch_.resize(samples.size());
    std::transform(samples.begin(), samples.end(), scratch_.begin(),
                   [](int16_t s) { return static_cast<float>(s) / kScale; });
    touch_->putSamples(scratch_.data(), static_cast<unsigned>(samples.size() / channels));
}

void TempoStage::Flush() {
    touch_->flush();
}

int64_t TempoStage::Receive(std::vector<int16_t>& out, int64_t maxFrames) {
    const auto channels = static_cast<std::size_t>(channels_);
    int64_t moved = 0;
    while (moved < maxFrames) {
        const int64_t want = std::min(kChunkFrames, maxFrames - moved);
        scratch_.resize(static_cast<std::size_t>(want) * channels);
        const unsigned got = touch_->receiveSamples(scratch_.data(), static_cast<unsigned>(want));
        if (got == 0)
            break;
        const std::size_t samples = got * channels;
        std::transform(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(samples),
                       std::back_inserter(out), ToSample);
        moved += got;
    }
    return moved;
}

} // namespace vorel
