#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vorel {

// How loud a recording is, and the sentence comparing a take's with the
// original's.
class Loudness {
public:
    static constexpr double kSilentDb = -120.0;

    // RMS level in dB relative to full scale; kSilentDb for silence.
    static double RmsDb(std::span<const int16_t> samples);
    // "我的音量比原音低 6 dB" (UTF-8), to whole dB; 0 dB reads as equal.
    static std::string Compare(double originalDb, double takeDb);
};

} // namespace vorel
