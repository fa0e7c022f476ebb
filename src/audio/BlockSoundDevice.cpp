/*
 * Plays blocks held in memory one after another. Each Block plays from position up to end. Render
 * copies from the active block, and at the block's end FinishActive signals its end event and
 * hands over to the next queued block in list order, marked as carried on from the finished one.
 * Blocks register on creation and unregister when destroyed, and their buffer operations take the
 * playback lock.
 */
#include "audio/BlockSoundDevice.h"

#include "audio/AutoResetEvent.h"

#include <algorithm>
#include <cstring>

namespace vorel {

class BlockSoundDevice::Block : public SoundBuffer, public SoundNotify {
public:
    Block(BlockSoundDevice& device, uint32_t bytes) : device_(device), data_(bytes) {}
    ~Block() override { device_.Remove(this); }

    std::span<uint8_t> Lock(uint32_t offset, uint32_t bytes) override {
        PlaybackLock lock(device_);
        // Written as bytes > size - offset so the sum cannot overflow: size 100, offset 90 and
        // bytes 20 is refused.
        if (!device_.AllowLock() || offset > data_.size() || bytes > data_.size() - offset)
            return {};
        return {data_.data() + offset, bytes};
    }
    bool Unlock(std::span<uint8_t>) override {
        PlaybackLock lock(device_);
        return device_.AllowUnlock();
    }
    bool SetCurrentPosition(uint32_t offset) override {
        PlaybackLock lock(device_);
        // Clears the handover marks, so the block counts as started by hand and not as carried on.
        position = std::min<uint32_t>(offset, Size());
        carriedOn = false;
        from = nullptr;
        return true;
    }
    uint32_t CurrentPosition() override {
        PlaybackLock lock(device_);
        return position;
    }
    bool Play() override {
        PlaybackLock lock(device_);
        if (position < end) {
            device_.active_ = this;
            queued = false;
            from = nullptr;
            return true;
        }
        // Once its data is used up, the block hands play to a follower that carried on from it and
        // still has bytes left.
        if (Block* follower = HeldFollower()) {
            device_.active_ = follower;
            return true;
        }
        // Otherwise the waiter for a block with nothing to play still gets its end signal.
        if (!carriedOn && event)
            event->SetWithoutLock();
        return true;
    }
    void Stop() override {
        PlaybackLock lock(device_);
        Block* active = device_.active_;
        // Stopping a block also stops the follower that the device carried on into from it.
        if (active == this || (active && active->carriedOn && active->from == this))
            device_.active_ = nullptr;
    }
    SoundNotify* QueryNotify() override {
        PlaybackLock lock(device_);
        return device_.AllowNotify() ? this : nullptr;
    }
    bool SetNotificationPosition(int64_t lastOffset, AutoResetEvent* endEvent) override {
        PlaybackLock lock(device_);
        // Example: lastOffset 4095 on a 4096-byte block gives end 4096; lastOffset -1 from an
        // empty fill gives end 0.
        end = static_cast<uint32_t>(std::clamp<int64_t>(lastOffset + 1, 0, Size()));
        event = endEvent;
        return true;
    }
    void Queue(int64_t lastOffset, AutoResetEvent* endEvent) override {
        PlaybackLock lock(device_);
        SetNotificationPosition(lastOffset, endEvent);
        position = 0;
        carriedOn = false;
        from = nullptr;
        // A block with no bytes to play is never queued, so FinishActive never hands over to it.
        queued = end > 0;
    }
    bool IsCarriedOn() override {
        PlaybackLock lock(device_);
        return carriedOn;
    }
    void Discard() override {
        PlaybackLock lock(device_);
        Stop();
        queued = false;
        carriedOn = false;
        from = nullptr;
    }

    uint32_t Size() const { return static_cast<uint32_t>(data_.size()); }
    const uint8_t* Data() const { return data_.data(); }

    uint32_t position = 0;
    uint32_t end = 0;
    AutoResetEvent* event = nullptr;
    bool queued = false;
    bool carriedOn = false;
    // The block that handed over to this one.
    const Block* from = nullptr;

private:
    Block* HeldFollower() const {
        for (Block* b : device_.blocks_)
            if (b->carriedOn && b->from == this && b->position < b->end)
                return b;
        return nullptr;
    }

    BlockSoundDevice& device_;
    std::vector<uint8_t> data_;
};

BlockSoundDevice::~BlockSoundDevice() = default;

std::unique_ptr<SoundBuffer> BlockSoundDevice::CreateBuffer(const WaveFormatRecord&,
                                                            uint32_t bytes) {
    // Zero bytes gives null, as does a refusal by AllowCreate.
    if (bytes == 0 || !AllowCreate())
        return nullptr;
    auto block = std::make_unique<Block>(*this, bytes);
    PlaybackLock lock(*this);
    blocks_.push_back(block.get());
    return block;
}

void BlockSoundDevice::Remove(Block* block) {
    PlaybackLock lock(*this);
    // Also clears the active pointer and every handover link to the block, so none of them dangles
    // after the block is freed.
    std::erase(blocks_, block);
    if (active_ == block)
        active_ = nullptr;
    for (Block* b : blocks_)
        if (b->from == block)
            b->from = nullptr;
}

bool BlockSoundDevice::IsWaitedOn(const Block& block) {
    // True while some thread waits on the block's event and the signal has not come yet.
    return block.event && block.event->Waiters() > 0 && !block.event->IsSet();
}

void BlockSoundDevice::Render(uint8_t* out, uint32_t bytes) {
    while (bytes > 0) {
        Block* block = active_;
        if (!block) {
            std::memset(out, 0, bytes);
            OnSilence(bytes);
            return;
        }
        // Example: 1000 bytes wanted and 300 left in the active block: 300 are copied,
        // FinishActive hands over, and the loop takes the other 700 from the next block.
        const uint32_t available = block->end > block->position ? block->end - block->position : 0;
        const uint32_t take = std::min(available, bytes);
        if (take > 0) {
            std::memcpy(out, block->Data() + block->position, take);
            OnPlayed(out, take);
            block->position += take;
            out += take;
            bytes -= take;
        }
        if (block->position >= block->end)
            FinishActive();
    }
}

void BlockSoundDevice::FinishActive() {
    Block* finished = active_;
    active_ = nullptr;
    // Signalled without the lock because Render runs on the playback thread, which must not block.
    if (finished->event)
        finished->event->SetWithoutLock();
    if (Block* next = NextQueued(finished)) {
        next->queued = false;
        next->position = 0;
        next->carriedOn = true;
        next->from = finished;
        active_ = next;
    }
}

BlockSoundDevice::Block* BlockSoundDevice::NextQueued(const Block* after) const {
    const auto it = std::find(blocks_.begin(), blocks_.end(), after);
    const std::size_t start =
        it == blocks_.end() ? 0 : static_cast<std::size_t>(it - blocks_.begin()) + 1;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        Block* candidate = blocks_[(start + i) % blocks_.size()];
        if (candidate != after && candidate->queued)
            return candidate;
    }
    return nullptr;
}

} // namespace vorel
