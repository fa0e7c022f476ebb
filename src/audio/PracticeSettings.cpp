/*
 * Implements the arithmetic of the practice settings: snapping tempos to the grid between
 * kMinTempo and kMaxTempo, converting frame counts between tempos, and choosing each pass's tempo
 * and pause length. Normalized applies the same snapping and bounds to a whole record, so later
 * calls can rely on in-range values. ParseLadder and FormatLadder convert a ladder between text
 * and hundredths, with FormatLadder formatting each step through FormatTempo.
 */
#include "audio/PracticeSettings.h"

#include <algorithm>

namespace vorel {

std::vector<int32_t> PracticeSettings::DefaultLadder() {
    return {75, 90, 100};
}

int32_t PracticeSettings::SnapTempo(int32_t percent) {
    const int32_t clamped = std::clamp(percent, kMinTempo, kMaxTempo);
    // Clamps first, then rounds half up to the nearest multiple of kTempoStep: 77 gives (77 + 2) /
    // 5 * 5 = 75, and 78 gives 80. Both bounds are multiples of the step, so the result stays in
    // range.
    return (clamped + kTempoStep / 2) / kTempoStep * kTempoStep;
}

int64_t PracticeSettings::StretchedFrames(int64_t sourceFrames, int32_t tempoPercent) {
    // Adds half the divisor before dividing, which rounds to nearest: 1000 frames at 75 give
    // (100000 + 37) / 75 = 1333. tempoPercent must be positive.
    return (sourceFrames * 100 + tempoPercent / 2) / tempoPercent;
}

PracticeSettings PracticeSettings::Normalized() const {
    PracticeSettings n = *this;
    n.LoopCount = std::max(LoopCount, 0);
    n.TempoPercent = SnapTempo(TempoPercent);
    // Only the length is cut. An empty ladder stays empty, and TempoForPass then falls back to
    // TempoPercent.
    if (n.LadderSteps.size() > kMaxLadderSteps)
        n.LadderSteps.resize(kMaxLadderSteps);
    for (int32_t& step : n.LadderSteps)
        step = SnapTempo(step);
    // Turns any stored byte outside the enum's three values into None.
    if (Pause != PauseMode::Fixed && Pause != PauseMode::Proportional)
        n.Pause = PauseMode::None;
    n.PauseMs = std::clamp(PauseMs, 0, kMaxPauseMs);
    n.PausePercent = std::clamp(PausePercent, kMinPausePercent, kMaxPausePercent);
    return n;
}

int32_t PracticeSettings::TempoForPass(int32_t pass) const {
    if (!LadderOn || LadderSteps.empty())
        return TempoPercent;
    const auto last = static_cast<int32_t>(LadderSteps.size()) - 1;
    // A pass past the end holds the last step, and a negative pass gets the first: with {75, 90,
    // 100}, pass 5 plays at 100.
    return LadderSteps[static_cast<std::size_t>(std::clamp(pass, 0, last))];
}

bool PracticeSettings::StepTempo(int direction) {
    const int32_t delta = direction < 0 ? -kTempoStep : kTempoStep;
    const PracticeSettings before = *this;
    if (LadderOn && !LadderSteps.empty()) {
        for (int32_t& step : LadderSteps)
            step = SnapTempo(step + delta);
    } else {
        TempoPercent = SnapTempo(TempoPercent + delta);
    }
    // Compares the whole record, so stepping up when every tempo already sits at kMaxTempo returns
    // false.
    return !(before == *this);
}

std::optional<std::vector<int32_t>> PracticeSettings::ParseLadder(std::string_view text) {
    std::vector<int32_t> steps;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto isNumeric = [](char ch) { return (ch >= '0' && ch <= '9') || ch == '.'; };
        if (!isNumeric(text[i])) {
            ++i;
            continue;
        }
        // Hundredths of the value, from at most two decimals.
        int64_t whole = 0;
        int64_t hundredths = 0;
        int decimals = -1;
        for (; i < text.size() && isNumeric(text[i]); ++i) {
            if (text[i] == '.') {
                if (decimals >= 0)
                    return std::nullopt;
                decimals = 0;
            } else if (decimals < 0) {
                // Capping the whole part keeps the sum from overflowing; a capped value is still
                // rejected as out of range.
                whole = std::min<int64_t>(whole * 10 + (text[i] - '0'), 1000);
            } else if (decimals < 2) {
                hundredths = hundredths * 10 + (text[i] - '0');
                ++decimals;
            } else if (text[i] != '0') {
                return std::nullopt;
            }
        }
        // One decimal means tenths: "0.9" leaves hundredths at 9, which becomes 90.
        if (decimals == 1)
            hundredths *= 10;
        const int64_t percent = whole * 100 + hundredths;
        // A lone "." yields 0 and fails the range check here; a value beyond kMaxLadderSteps fails
        // the size check.
        if (percent < kMinTempo || percent > kMaxTempo || percent % kTempoStep != 0 ||
            steps.size() == kMaxLadderSteps)
            return std::nullopt;
        steps.push_back(static_cast<int32_t>(percent));
    }
    if (steps.empty())
        return std::nullopt;
    return steps;
}

std::string PracticeSettings::FormatTempo(int32_t percent) {
    std::string text = std::to_string(percent / 100);
    text.push_back('.');
    const int32_t rest = percent % 100;
    if (rest < 10)
        text.push_back('0');
    text.append(std::to_string(rest));
    // Two decimals unless the second is 0: 0.75, 0.9, 1.0.
    if (text.back() == '0' && rest != 0)
        text.pop_back();
    else if (rest == 0)
        text.pop_back();
    return text;
}

std::string PracticeSettings::FormatLadder(const std::vector<int32_t>& steps) {
    std::string text;
    for (const int32_t step : steps) {
        if (!text.empty())
            text.push_back(' ');
        text.append(FormatTempo(step));
    }
    return text;
}

int64_t PracticeSettings::PauseFrames(int64_t passFrames, int sampleRate) const {
    switch (Pause) {
    case PauseMode::Fixed:
        // 2000 ms at 44100 Hz gives 88200 frames. Both modes truncate toward zero.
        return int64_t{PauseMs} * sampleRate / 1000;
    case PauseMode::Proportional:
        return passFrames * PausePercent / 100;
    case PauseMode::None:
        break;
    }
    return 0;
}

} // namespace vorel
