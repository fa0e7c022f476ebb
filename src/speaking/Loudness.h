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
    // The RMS level of the voiced part only: 20 ms windows within kGateDb of
    // the loudest. A take's pauses and its trailing margin would otherwise
    // make a learner who speaks as loud as the original read as quieter.
    static double SpeechDb(std::span<const int16_t> samples, int rate);
    static constexpr double kGateDb = 30.0;
    // "我的音量比原音低 6 dB" (UTF-8), to whole dB; 0 dB reads as equal.
    static std::string Compare(double originalDb, double takeDb);
};

} // namespace vorel
