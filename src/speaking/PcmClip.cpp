/*
 * Downmixes and converts interleaved clips. ConvertedTo first averages the channels to mono, then
 * resamples by linear interpolation, then copies the mono signal into every output channel. A
 * stereo clip converted to stereo therefore comes out with both channels equal.
 */
#include "speaking/PcmClip.h"

#include <cmath>

namespace vorel {

std::vector<int16_t> PcmClip::Mono() const {
    if (Channels <= 1)
        return Samples;
    const auto frames = static_cast<size_t>(Frames());
    const auto channels = static_cast<size_t>(Channels);
    std::vector<int16_t> mono(frames);
    for (size_t f = 0; f < frames; ++f) {
        // Summed in 32 bits so several full-scale channels cannot overflow; the division truncates
        // toward zero.
        int32_t sum = 0;
        for (size_t c = 0; c < channels; ++c)
            sum += Samples[f * channels + c];
        mono[f] = static_cast<int16_t>(sum / Channels);
    }
    return mono;
}

PcmClip PcmClip::ConvertedTo(int rate, int channels) const {
    PcmClip out{rate, channels, {}};
    // A clip or target with no rate or no channels converts to an empty clip in the target format.
    if (Rate <= 0 || Channels <= 0 || rate <= 0 || channels <= 0)
        return out;
    const std::vector<int16_t> mono = Mono();
    std::vector<int16_t> resampled;
    if (rate == Rate) {
        resampled = mono;
    } else {
        // For example, 1000 frames from 44100 to 48000 Hz give 1000 * 48000 / 44100 = 1088 frames,
        // each stepping 0.91875 source frames.
        const auto frames = static_cast<size_t>(static_cast<int64_t>(mono.size()) * rate / Rate);
        resampled.resize(frames);
        const double step = static_cast<double>(Rate) / rate;
        for (size_t i = 0; i < frames; ++i) {
            const double at = static_cast<double>(i) * step;
            const auto left = static_cast<size_t>(at);
            // right is clamped to the last frame so the final output frames never read past the
            // end.
            const size_t right = std::min(left + 1, mono.size() - 1);
            const double w = at - static_cast<double>(left);
            resampled[i] =
                static_cast<int16_t>(std::lround(mono[left] * (1.0 - w) + mono[right] * w));
        }
    }
    // Only a mono-to-mono conversion keeps the resampled buffer as it is.
    if (channels == 1 && Channels == 1) {
        out.Samples = std::move(resampled);
        return out;
    }
    const auto outChannels = static_cast<size_t>(channels);
    out.Samples.resize(resampled.size() * outChannels);
    for (size_t f = 0; f < resampled.size(); ++f)
        for (size_t c = 0; c < outChannels; ++c)
            out.Samples[f * outChannels + c] = resampled[f];
    return out;
}

} // namespace vorel
