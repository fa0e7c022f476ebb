#pragma once

#include "audio/PracticeSettings.h"
#include "audio/TempoStage.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace vorel {

class AudioStreamedInput;

// Plays each pass of a run at the tempo the settings give it and follows it
// with exact silence. Sits in the input's ReadData, on the worker thread and
// under the input's data lock. A pass at 1.0x is handed out exactly as
// decoded; a stretched pass lasts exactly round(frames x 100 / tempo) frames.
// New settings take effect when the next pass begins, never within one.
class PracticeStage {
public:
    PracticeStage() = default;

    // Any thread; normalised first.
    void SetSettings(const PracticeSettings& settings);
    PracticeSettings Settings() const;

    // A shorter first block when the first pass is stretched.
    uint32_t FirstBlockBytes(uint32_t blockBytes, uint32_t frameBytes) const;

    // The input starts a new run.
    void Restart();
    // Same contract as the input's ReadData.
    void Read(AudioStreamedInput& input, const uint8_t*& data, uint32_t& bytes);

private:
    enum class Phase { Start, Plain, Stretch, Drain, Pause, Done };

    bool Step(AudioStreamedInput& input, const uint8_t*& data, uint32_t& bytes);
    void BeginPass(AudioStreamedInput& input);
    bool ReadPlainPass(AudioStreamedInput& input, const uint8_t*& data, uint32_t& bytes);
    void FeedStretch(AudioStreamedInput& input, uint32_t wanted);
    void FinishStretch(AudioStreamedInput& input);
    int64_t PutWholeFrames(const uint8_t* raw, uint32_t bytes);
    void EndPass(int64_t playedFrames);
    bool HandOutPending(const uint8_t*& data, uint32_t& bytes);
    void HandOutSilence(const uint8_t*& data, uint32_t& bytes);
    void MovePending(int64_t maxFrames);

    mutable std::mutex settingsMutex_;
    PracticeSettings settings_;

    // Worker side, under the input's data lock.
    Phase phase_ = Phase::Start;
    PracticeSettings pass_;
    TempoStage tempo_;
    int32_t tempoPercent_ = 100;
    int sampleRate_ = 0;
    uint32_t frameBytes_ = 0;
    int64_t sourceFrames_ = 0;
    int64_t plainBytes_ = 0;
    int64_t emittedFrames_ = 0;
    int64_t pauseBytesLeft_ = 0;
    std::vector<int16_t> pending_;
    std::size_t pendingOffset_ = 0; // bytes of pending_ handed out
    std::vector<uint8_t> carry_;
    std::vector<int16_t> samples_;
    std::vector<uint8_t> silence_;
};

} // namespace vorel
