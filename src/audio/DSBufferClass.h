#pragma once

#include "audio/AutoResetEvent.h"
#include "audio/SoundDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vorel {

enum class BufferState : uint8_t { Empty = 0, Filled = 1, Last = 2 };

// From byte Offset of a block on, its samples belong to pass Pass of the run.
struct PassMark {
    uint32_t Offset = 0;
    int32_t Pass = 0;
    bool operator==(const PassMark&) const = default;
};

// One device buffer of the double-buffered output, played once from its
// start and ending with a notification after its last byte of data.
class DSBufferClass {
public:
    static constexpr int kOk = 0;
    static constexpr int kFailed = -1;

    // Raises Exception "Create Buffer Error", "Buffer Lock Error", "Buffer
    // UnLock Error" or "Get Buffer Notification Interface Error".
    DSBufferClass(SoundDevice& device, const WaveFormatRecord& format, uint32_t size);
    DSBufferClass(const DSBufferClass&) = delete;
    DSBufferClass& operator=(const DSBufferClass&) = delete;
    ~DSBufferClass();

    // Copies data to the start of the buffer; the block then ends after it.
    int Fill(std::span<const uint8_t> data, bool last);
    int StartPlay();
    int ContinuePlay();
    void StopPlay();
    void ResetBuffer();
    // Which pass the bytes of the block's last Fill came from, in order of
    // offset; the worker keeps them with the block it filled.
    void SetPassMarks(std::span<const PassMark> marks);
    // The pass of the byte at offset; 0 without marks.
    int32_t PassAt(uint32_t offset) const;

    BufferState State() const { return state_.load(); }
    bool Playing() const { return playing_.load(); }
    uint32_t BufferSize() const { return bufferSize_; }
    int64_t NotifyOffset() const { return notifyOffset_; }
    AutoResetEvent& EndEvent() { return endEvent_; }
    SoundBuffer& Sound() { return *soundBuffer_; }

private:
    std::unique_ptr<SoundBuffer> soundBuffer_;
    SoundNotify* notify_ = nullptr;
    std::atomic<BufferState> state_{BufferState::Empty};
    AutoResetEvent endEvent_;
    int64_t notifyOffset_ = 0;
    std::atomic<bool> playing_{false};
    uint32_t bufferSize_ = 0;
    std::vector<PassMark> passMarks_;
};

} // namespace vorel
