#pragma once

#include "audio/WaveFormatRecord.h"

#include <cstdint>
#include <memory>
#include <span>

namespace vorel {

class AutoResetEvent;

// The end-of-block notification of a sound buffer.
class SoundNotify {
public:
    virtual ~SoundNotify() = default;
    // The block ends after byte lastOffset; event is signalled there.
    virtual bool SetNotificationPosition(int64_t lastOffset, AutoResetEvent* event) = 0;
};

// One block of PCM on the sound device. A block plays once from its position
// to its notification position and stops there. A block that is queued
// follows the block playing now without a gap: the device carries on into it
// by itself, so that the switch never waits for another thread.
class SoundBuffer {
public:
    virtual ~SoundBuffer() = default;

    // Writable region [offset, offset + bytes); empty when it cannot be had.
    virtual std::span<uint8_t> Lock(uint32_t offset, uint32_t bytes) = 0;
    virtual bool Unlock(std::span<uint8_t> region) = 0;
    virtual bool SetCurrentPosition(uint32_t offset) = 0;
    virtual uint32_t CurrentPosition() = 0;
    // Plays from the current position. A block played to its end carries on
    // into the block it handed over to, when that one was stopped with it; a
    // block started with nothing to play signals its end at once.
    virtual bool Play() = 0;
    // Stops this block, keeping its position; a block that has already
    // handed over stops the block it handed over to.
    virtual void Stop() = 0;
    // Null when the buffer offers no notification.
    virtual SoundNotify* QueryNotify() = 0;
    // Marks [0, lastOffset] as ready to follow the block playing now.
    virtual void Queue(int64_t lastOffset, AutoResetEvent* event) = 0;
    // The device started this block by itself since it was queued.
    virtual bool IsCarriedOn() = 0;
    // Stops the block and forgets that it was queued.
    virtual void Discard() = 0;
};

// An opened sound output.
class SoundDevice {
public:
    virtual ~SoundDevice() = default;

    // Returns 0 when the device now plays this format.
    virtual int SetFormat(const WaveFormatRecord& format) = 0;
    // Null when no buffer of that size can be made.
    virtual std::unique_ptr<SoundBuffer> CreateBuffer(const WaveFormatRecord& format,
                                                      uint32_t bytes) = 0;
    // Holds the device's playback back while several buffer operations must
    // look like one; re-entrant.
    virtual void LockPlayback() = 0;
    virtual void UnlockPlayback() = 0;
};

// Holds a device's playback back for a scope.
class PlaybackLock {
public:
    explicit PlaybackLock(SoundDevice& device) : device_(device) { device_.LockPlayback(); }
    PlaybackLock(const PlaybackLock&) = delete;
    PlaybackLock& operator=(const PlaybackLock&) = delete;
    ~PlaybackLock() { device_.UnlockPlayback(); }

private:
    SoundDevice& device_;
};

} // namespace vorel
