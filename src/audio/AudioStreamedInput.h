#pragma once

#include "audio/AudioInputClass.h"

#include <atomic>
#include <cstdint>

namespace vorel {

class StreamClass;

// An input that decodes compressed data from a stream and plays a range of
// it LoopCount times back to back (0: until stopped). Times are in units of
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

    StreamClass* Stream() const { return stream_; }
    int64_t Duration() const { return duration_; }

    // Plain fields that the program sets before a run.
    std::atomic<int64_t> StartTime{0};
    std::atomic<int64_t> EndTime{0};
    std::atomic<int32_t> LoopCount{1};

protected:
    void SetDuration(int64_t value) { duration_ = value; }
    void SetSeekable(bool value) { seekable_ = value; }
    bool Seekable() const { return seekable_; }
    void SetLoopsLeft(int32_t value) { loopsLeft_ = value; }
    int32_t LoopsLeft() const { return loopsLeft_; }

private:
    StreamClass* stream_ = nullptr;
    int64_t duration_ = 0;
    int32_t loopsLeft_ = 0;
    bool seekable_ = true;
};

} // namespace vorel
