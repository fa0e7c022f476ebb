#pragma once

#include "audio/BufferListClass.h"
#include "audio/SoundDevice.h"

#include <atomic>
#include <memory>

namespace vorel {

// The sound device and the list of its buffers.
class DSOutputClass {
public:
    DSOutputClass() = default;
    DSOutputClass(const DSOutputClass&) = delete;
    DSOutputClass& operator=(const DSOutputClass&) = delete;
    ~DSOutputClass();

    // Opens the default device (SDL) when device is null. Raises Exception
    // "Failed to create DirectSound device" when there is none.
    void CreateDevice(std::unique_ptr<SoundDevice> device = nullptr);
    int SetFormat(const WaveFormatRecord& format);
    void AddBuffer(const WaveFormatRecord& format, uint32_t bytes);
    void ClearBuffers();
    void ResetBuffers();
    DSBufferClass* CurrentBuffer() const;
    DSBufferClass* NextBuffer() const;
    // Stops the current buffer and starts the next one, as one step for the
    // device's playback.
    void AdvanceBuffer();

    SoundDevice* Device() const { return soundDevice_.get(); }
    BufferListClass& Buffers() { return buffers_; }
    int CurrentIndex() const { return currentIndex_.load(); }

private:
    BufferListClass buffers_;
    std::atomic<int> currentIndex_{0};
    std::unique_ptr<SoundDevice> soundDevice_;
};

} // namespace vorel
