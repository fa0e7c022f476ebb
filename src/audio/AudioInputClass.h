#pragma once

#include "audio/AudioBaseClass.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vorel {

// A source of decoded PCM for an output. The data lock serialises the
// output's worker (ReadData) against Init, ResetLocked and CloseInput on the
// main thread; it is re-entrant because a read may reposition the input.
class AudioInputClass : public AudioBaseClass {
public:
    AudioInputClass() = default;

    virtual void ResetInput() = 0;
    virtual int GetBitsPerSample() = 0;
    virtual int GetChannels() = 0;
    // Next decoded bytes, at most bytes; data points into the input's own
    // memory and stays valid until the next read. bytes 0: range exhausted.
    virtual void ReadRaw(const uint8_t*& data, uint32_t& bytes) = 0;
    virtual int GetSampleRate() = 0;
    // Length in milliseconds.
    virtual int64_t GetTotalTime() { return 0; }
    virtual void OpenForRun() = 0;
    virtual void ReadData(const uint8_t*& data, uint32_t& bytes);
    virtual void CloseInput();
    virtual void PauseHook() {}
    // Bytes of the first block of a run, out of a device block of blockBytes:
    // an input that has much work per byte delivered asks for a shorter first
    // block so that playback starts promptly.
    virtual uint32_t FirstBlockBytes(uint32_t blockBytes) { return blockBytes; }
    virtual void ResumeHook() {}
    // The pass of a run (0 for the first) that the bytes of the last
    // ReadData belong to; a silence after a pass belongs to it.
    virtual int32_t PassOfLastRead() const { return 0; }

    // Opens the input for a run; any failure becomes an EAuException with the
    // same text and leaves the input exhausted.
    void Init();
    void ResetLocked();

    bool Busy() const { return busy_.load(); }
    uint16_t FrameSize() const { return frameSize_; }
    bool Exhausted() const { return exhausted_.load(); }

protected:
    std::recursive_mutex& DataLock() { return dataLock_; }
    void SetBusy(bool value) { busy_.store(value); }
    void SetFrameSize(uint16_t value) { frameSize_ = value; }
    void SetExhausted(bool value) { exhausted_.store(value); }

private:
    std::recursive_mutex dataLock_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> exhausted_{false};
    uint16_t frameSize_ = 0;
};

} // namespace vorel
