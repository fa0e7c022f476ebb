#pragma once

#include "audio/AudioInputClass.h"
#include "audio/PracticeSettings.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vorel {

class PracticeStage;
class StreamClass;

// An input that decodes compressed data from a stream and plays a range of
// it LoopCount() times back to back (0: until stopped). Times are in units of
// 100 ns.
class AudioStreamedInput : public AudioInputClass {
public:
    static constexpr int64_t kTicksPerSecond = 10'000'000;

    AudioStreamedInput() = default;

    // Positions the decoder so that reading yields exactly [start, end);
    // end 0 means the end of the source. Returns whether it did.
    virtual bool SetRange(int64_t start, int64_t end) = 0;
    virtual void SetStream(StreamClass* stream) { stream_ = stream; }
    void ReadData(const uint8_t*& data, uint32_t& bytes) override;
    uint32_t FirstBlockBytes(uint32_t blockBytes) override;

    // Shapes every pass (tempo, silence after it) from the next run on; null
    // plays the passes as decoded. Not owned.
    void SetPracticeStage(PracticeStage* stage);
    // The one way in for the loop count, tempo and pause of the next runs
    // (tempo and pause go on to the practice stage). Any thread.
    void SetPractice(const PracticeSettings& settings);
    PracticeSettings Practice() const;
    int32_t LoopCount() const { return loopCount_.load(); }
    // For the practice stage, under the data lock: the next decoded bytes of
    // the current pass (0 at its end), and the move to the next pass, which
    // returns false (and leaves the input exhausted) when the run's passes
    // are all played.
    void ReadPassRaw(const uint8_t*& data, uint32_t& bytes) { ReadRaw(data, bytes); }
    bool AdvancePass();
    // Once a pass has been read to its end: positions the decoder on at most
    // ticks of the audio that follows the range, to be read like the pass.
    // False when the range runs to the end of the source.
    bool SetFollowing(int64_t ticks);
    // Number of the pass being read, 0 for the first of a run.
    int32_t PassIndex() const { return passIndex_; }
    int32_t PassOfLastRead() const override { return passIndex_; }

    StreamClass* Stream() const { return stream_; }
    int64_t Duration() const { return duration_; }

    // Plain fields that the program sets before a run.
    std::atomic<int64_t> StartTime{0};
    std::atomic<int64_t> EndTime{0};

protected:
    void SetDuration(int64_t value) { duration_ = value; }
    void SetSeekable(bool value) { seekable_ = value; }
    bool Seekable() const { return seekable_; }
    void SetLoopsLeft(int32_t value) { loopsLeft_ = value; }
    // Called when the input is opened for a run: LoopCount() passes are due.
    void BeginPasses();
    int32_t LoopsLeft() const { return loopsLeft_; }

private:
    void ReadPlain(const uint8_t*& data, uint32_t& bytes);

    StreamClass* stream_ = nullptr;
    PracticeStage* practice_ = nullptr;
    mutable std::mutex settingsMutex_;
    PracticeSettings settings_;
    std::atomic<int32_t> loopCount_{1};
    int32_t passIndex_ = 0;
    int64_t duration_ = 0;
    int32_t loopsLeft_ = 0;
    bool seekable_ = true;
};

} // namespace vorel
