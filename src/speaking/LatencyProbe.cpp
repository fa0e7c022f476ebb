/*
 * Builds a 5 ms Hann-windowed 1 kHz click and finds it again by normalised cross-correlation.
 * Click places that shape after the lead silence in every channel, and ListenFrames covers the
 * lead, the longest latency looked for and twice the click. Find slides the shape over the heard
 * frames from the lead on and returns the best match's position minus the lead.
 */
#include "speaking/LatencyProbe.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace vorel {

namespace {

constexpr int kClickMs = 5;
constexpr double kClickHz = 1000.0;
constexpr double kClickAmplitude = 16000.0;
// How much of the heard energy around the best match the click must explain.
constexpr double kMinCorrelation = 0.5;
// A click heard more than 46 dB down is taken for noise.
constexpr double kMinLevel = kClickAmplitude / 200.0;

// At 48000 Hz the click is 240 frames long; the window is zero at both ends, so the click starts
// and stops without a step.
std::vector<double> ClickShape(int rate) {
    const int frames = rate * kClickMs / 1000;
    std::vector<double> shape(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (frames - 1));
        shape[static_cast<size_t>(i)] =
            window * std::sin(2.0 * std::numbers::pi * kClickHz * i / rate);
    }
    return shape;
}

} // namespace

int64_t LatencyProbe::ClickOffset(int rate) {
    return static_cast<int64_t>(rate) * kLeadMs / 1000;
}

int64_t LatencyProbe::ListenFrames(int rate) {
    // At 48000 Hz this is 4800 + 48000 * 910 / 1000 = 4800 + 43680 = 48480 frames.
    return ClickOffset(rate) + static_cast<int64_t>(rate) * (kMaxLatencyMs + 2 * kClickMs) / 1000;
}

PcmClip LatencyProbe::Click(int rate, int channels) {
    PcmClip clip{rate, channels, {}};
    const std::vector<double> shape = ClickShape(rate);
    const auto lead = static_cast<size_t>(ClickOffset(rate));
    // A tenth of a second of silence follows the click.
    const auto tail = static_cast<size_t>(rate / 10);
    const auto ch = static_cast<size_t>(channels);
    clip.Samples.assign((lead + shape.size() + tail) * ch, 0);
    for (size_t i = 0; i < shape.size(); ++i)
        for (size_t c = 0; c < ch; ++c)
            clip.Samples[(lead + i) * ch + c] =
                static_cast<int16_t>(std::lround(shape[i] * kClickAmplitude));
    return clip;
}

std::optional<int64_t> LatencyProbe::Find(std::span<const int16_t> heard, int rate) {
    const std::vector<double> shape = ClickShape(rate);
    const size_t n = shape.size();
    const auto first = static_cast<size_t>(ClickOffset(rate));
    if (heard.size() < first + n)
        return std::nullopt;
    double shapeEnergy = 0.0;
    for (const double v : shape)
        shapeEnergy += v * v;
    double best = 0.0;
    size_t bestAt = 0;
    // The search starts at the click's own offset, so a latency below zero is never reported.
    for (size_t at = first; at + n <= heard.size(); ++at) {
        double dot = 0.0;
        double energy = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const double x = heard[at + i];
            dot += x * shape[i];
            energy += x * x;
        }
        // Skips windows whose RMS is below kMinLevel times the click's RMS, whatever their shape.
        if (energy < kMinLevel * kMinLevel * shapeEnergy)
            continue;
        // The correlation lies between -1 and 1, and only a positive match can beat the initial
        // zero.
        const double correlation = dot / std::sqrt(energy * shapeEnergy);
        if (correlation > best) {
            best = correlation;
            bestAt = at;
        }
    }
    if (best < kMinCorrelation)
        return std::nullopt;
    return static_cast<int64_t>(bestAt - first);
}

} // namespace vorel
