#pragma once

#include "audio/SoundDevice.h"

#include <cstdint>
#include <vector>

namespace vorel {

// The part every sound device shares: buffers in memory, one of which feeds
// the output at a time, and Render, which the device's playback thread (or
// clock) calls with the playback lock held to produce the next bytes. Render
// never allocates, blocks or decodes.
class BlockSoundDevice : public SoundDevice {
public:
    BlockSoundDevice() = default;
    BlockSoundDevice(const BlockSoundDevice&) = delete;
    BlockSoundDevice& operator=(const BlockSoundDevice&) = delete;
    ~BlockSoundDevice() override;

    std::unique_ptr<SoundBuffer> CreateBuffer(const WaveFormatRecord& format,
                                              uint32_t bytes) override;

protected:
    class Block;

    // Fills out with the next bytes of the playing blocks, silence where none
    // plays. Call with the playback lock held.
    void Render(uint8_t* out, uint32_t bytes);
    // What Render produced, for devices that keep a record; lock held.
    virtual void OnPlayed(const uint8_t* /*data*/, uint32_t /*bytes*/) {}
    virtual void OnSilence(uint32_t /*bytes*/) {}
    // Test hooks for the failures a real device may report.
    virtual bool AllowCreate() { return true; }
    virtual bool AllowLock() { return true; }
    virtual bool AllowUnlock() { return true; }
    virtual bool AllowNotify() { return true; }

    const std::vector<Block*>& Blocks() const { return blocks_; }
    static bool IsWaitedOn(const Block& block);

private:
    friend class Block;

    void Remove(Block* block);
    void FinishActive();
    Block* NextQueued(const Block* after) const;

    std::vector<Block*> blocks_;
    Block* active_ = nullptr;
};

} // namespace vorel
