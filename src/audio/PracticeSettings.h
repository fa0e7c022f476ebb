#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorel {

// How a run is played: how many passes (0: until stopped), each pass's tempo
// (in hundredths, 100 = as recorded), optionally a ladder of tempos for the
// first passes (the last step holds for further passes), and the silence
// after each pass in which the learner repeats what was heard.
struct PracticeSettings {
    enum class PauseMode : uint8_t { None = 0, Fixed = 1, Proportional = 2 };

    static constexpr int32_t kMinTempo = 50;
    static constexpr int32_t kMaxTempo = 150;
    static constexpr int32_t kTempoStep = 5;
    static constexpr int32_t kMaxPauseMs = 10'000;
    static constexpr int32_t kMinPausePercent = 50;
    static constexpr int32_t kMaxPausePercent = 200;
    static constexpr std::size_t kMaxLadderSteps = 8;

    int32_t LoopCount = 1;
    int32_t TempoPercent = 100;
    bool LadderOn = false;
    std::vector<int32_t> LadderSteps = DefaultLadder();
    PauseMode Pause = PauseMode::None;
    int32_t PauseMs = 2'000;
    int32_t PausePercent = 100;

    // Tempos on the step grid within range, a pause within its bounds, at
    // most kMaxLadderSteps steps, no negative loop count: whatever was stored
    // or typed.
    PracticeSettings Normalized() const;
    // Tempo of pass number pass (0 = the first of a run).
    int32_t TempoForPass(int32_t pass) const;
    // Frames of silence after a pass that played passFrames frames.
    int64_t PauseFrames(int64_t passFrames, int sampleRate) const;

    // One tempo step slower (direction < 0) or faster: the tempo, or every
    // step of the ladder when it is on. Returns whether anything changed.
    bool StepTempo(int direction);

    // "0.75, 0.9, 1" -> {75, 90, 100}: any non-numeric bytes separate the
    // values; none when a value is off the grid's range or there are too
    // many or none.
    static std::optional<std::vector<int32_t>> ParseLadder(std::string_view text);
    // {75, 90, 100} -> "0.75 0.9 1.0".
    static std::string FormatLadder(const std::vector<int32_t>& steps);
    // 75 -> "0.75", 100 -> "1.0".
    static std::string FormatTempo(int32_t percent);

    // 0.75x, 0.9x, 1.0x.
    static std::vector<int32_t> DefaultLadder();
    // Nearest tempo on the grid within range.
    static int32_t SnapTempo(int32_t percent);
    // Frames a pass of sourceFrames lasts at tempoPercent, rounded to nearest.
    static int64_t StretchedFrames(int64_t sourceFrames, int32_t tempoPercent);

    bool operator==(const PracticeSettings&) const = default;
};

} // namespace vorel
