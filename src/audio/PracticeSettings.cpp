#include "audio/PracticeSettings.h"

#include <algorithm>

namespace vorel {

std::vector<int32_t> PracticeSettings::DefaultLadder() {
    return {75, 90, 100};
}

int32_t PracticeSettings::SnapTempo(int32_t percent) {
    const int32_t clamped = std::clamp(percent, kMinTempo, kMaxTempo);
    return (clamped + kTempoStep / 2) / kTempoStep * kTempoStep;
}

int64_t PracticeSettings::StretchedFrames(int64_t sourceFrames, int32_t tempoPercent) {
    return (sourceFrames * 100 + tempoPercent / 2) / tempoPercent;
}

PracticeSettings PracticeSettings::Normalized() const {
    PracticeSettings n = *this;
    n.TempoPercent = SnapTempo(TempoPercent);
    if (n.LadderSteps.size() > kMaxLadderSteps)
        n.LadderSteps.resize(kMaxLadderSteps);
    for (int32_t& step : n.LadderSteps)
        step = SnapTempo(step);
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
    return LadderSteps[static_cast<std::size_t>(std::clamp(pass, 0, last))];
}

int64_t PracticeSettings::PauseFrames(int64_t passFrames, int sampleRate) const {
    switch (Pause) {
    case PauseMode::Fixed:
        return int64_t{PauseMs} * sampleRate / 1000;
    case PauseMode::Proportional:
        return passFrames * PausePercent / 100;
    case PauseMode::None:
        break;
    }
    return 0;
}

} // namespace vorel
