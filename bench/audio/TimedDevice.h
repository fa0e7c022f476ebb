/*
 * A sound device that plays nothing itself: SetFormat returns 0 for any format, and every buffer
 * the base class makes is wrapped in Timed, which forwards each call to it unchanged. The one
 * exception is Play, which notes the moment of the first play in startedAt and then sets started.
 * A caller clears started before Run, spins until it reads true, and then reads startedAt.
 * Playback locking goes to a recursive mutex.
 */
#pragma once

#include "BenchTiming.h"
#include "audio/BlockSoundDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

namespace vorel::bench {

// A device that plays nothing and notes when the first block starts.
class TimedDevice : public vorel::BlockSoundDevice {
public:
    int SetFormat(const vorel::WaveFormatRecord&) override { return 0; }
    void LockPlayback() override { mutex_.lock(); }
    void UnlockPlayback() override { mutex_.unlock(); }
    std::unique_ptr<vorel::SoundBuffer> CreateBuffer(const vorel::WaveFormatRecord& format,
                                                     uint32_t bytes) override {
        auto inner = BlockSoundDevice::CreateBuffer(format, bytes);
        // When the base class makes no buffer, the device returns null rather than wrapping it.
        return inner ? std::make_unique<Timed>(std::move(inner), *this) : nullptr;
    }
    std::atomic<bool> started{false};
    Clock::time_point startedAt;

private:
    class Timed : public vorel::SoundBuffer {
    public:
        Timed(std::unique_ptr<vorel::SoundBuffer> inner, TimedDevice& owner)
            : inner_(std::move(inner)), owner_(owner) {}
        std::span<uint8_t> Lock(uint32_t o, uint32_t b) override { return inner_->Lock(o, b); }
        bool Unlock(std::span<uint8_t> r) override { return inner_->Unlock(r); }
        bool SetCurrentPosition(uint32_t o) override { return inner_->SetCurrentPosition(o); }
        uint32_t CurrentPosition() override { return inner_->CurrentPosition(); }
        bool Play() override {
            // startedAt is written before the atomic store to started, so a thread that sees
            // started true also sees the time. Later Play calls leave both untouched until the
            // caller clears started again.
            if (!owner_.started) {
                owner_.startedAt = Clock::now();
                owner_.started = true;
            }
            return inner_->Play();
        }
        void Stop() override { inner_->Stop(); }
        vorel::SoundNotify* QueryNotify() override { return inner_->QueryNotify(); }
        void Queue(int64_t last, vorel::AutoResetEvent* e) override { inner_->Queue(last, e); }
        bool IsCarriedOn() override { return inner_->IsCarriedOn(); }
        void Discard() override { inner_->Discard(); }

    private:
        std::unique_ptr<vorel::SoundBuffer> inner_;
        TimedDevice& owner_;
    };
    // Recursive, so the same thread can take the playback lock again while already holding it
    // without deadlocking.
    std::recursive_mutex mutex_;
};

} // namespace vorel::bench
