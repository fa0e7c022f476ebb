/*
 * Measures levels in dB relative to full scale and words the comparison of two levels. SpeechDb
 * averages the levels of 20 ms windows as power, keeping only the windows near the loudest one.
 */
#include "speaking/Loudness.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorel {

double Loudness::RmsDb(std::span<const int16_t> samples) {
    if (samples.empty())
        return kSilentDb;
    double sum = 0.0;
    for (const int16_t s : samples)
        sum += static_cast<double>(s) * s;
    const double rms = std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0;
    // Clamped at kSilentDb; a full-scale square wave reads as 0 dB.
    return rms > 0.0 ? std::max(20.0 * std::log10(rms), kSilentDb) : kSilentDb;
}

double Loudness::SpeechDb(std::span<const int16_t> samples, int rate) {
    // At 48000 Hz a window is 960 frames. A trailing partial window is left out, and a clip
    // shorter than one window is measured whole.
    const auto window = static_cast<size_t>(std::max(rate / 50, 1));
    std::vector<double> levels;
    for (size_t at = 0; at + window <= samples.size(); at += window)
        levels.push_back(RmsDb(samples.subspan(at, window)));
    if (levels.empty())
        return RmsDb(samples);
    const double loudest = *std::max_element(levels.begin(), levels.end());
    if (loudest <= kSilentDb)
        return kSilentDb;
    double power = 0.0;
    int kept = 0;
    for (const double level : levels) {
        if (level < loudest - kGateDb)
            continue;
        // Averaged as power, not as dB: windows at -10 and -20 dB give 10 * log10((0.1 + 0.01) /
        // 2), about -12.6 dB. kept is at least 1, because the loudest window always passes the
        // gate.
        power += std::pow(10.0, level / 10.0);
        ++kept;
    }
    return 10.0 * std::log10(power / kept);
}

std::string Loudness::Compare(double originalDb, double takeDb) {
    // Rounded to whole dB first, so a difference of -0.4 reads as equal and -0.6 as 1 dB lower.
    const long difference = std::lround(takeDb - originalDb);
    if (difference == 0)
        return "我的音量和原音相当";
    const std::string amount = std::to_string(std::labs(difference)) + " dB";
    return difference < 0 ? "我的音量比原音低 " + amount : "我的音量比原音高 " + amount;
}

} // namespace vorel
