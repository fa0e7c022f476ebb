#pragma once

#include "audio/BlockSoundDevice.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vorel::test {

// A sound device driven by a virtual clock: the test advances the clock and
// the device records exactly which bytes it played and when, and where it
// played silence.
class RecordingSoundDevice : public BlockSoundDevice {
public:
    struct Segment {
        int64_t StartByte = 0;
        int64_t Bytes = 0;
        bool Silent = false;
    };

    int SetFormat(const WaveFormatRecord& format) override;
    void LockPlayback() override { mutex_.lock(); }
    void UnlockPlayback() override { mutex_.unlock(); }

    // Moves the clock on by bytes of output.
    void Advance(uint32_t bytes);
    // The device has nothing to do until the clock moves: the worker waits
    // for the end of a block that has not ended yet.
    bool WorkerWaiting();

    std::vector<uint8_t> Played();
    std::vector<Segment> Segments();
    std::vector<WaveFormatRecord> Formats();
    int64_t ClockBytes();

    std::atomic<int> SetFormatResult{0};
    std::atomic<bool> FailCreate{false};
    std::atomic<bool> FailLock{false};
    std::atomic<bool> FailUnlock{false};
    std::atomic<bool> FailNotify{false};

protected:
    void OnPlayed(const uint8_t* data, uint32_t bytes) override;
    void OnSilence(uint32_t bytes) override;
    bool AllowCreate() override { return !FailCreate; }
    bool AllowLock() override { return !FailLock; }
    bool AllowUnlock() override { return !FailUnlock; }
    bool AllowNotify() override { return !FailNotify; }

private:
    void AddSegment(uint32_t bytes, bool silent);

    std::recursive_mutex mutex_;
    std::vector<uint8_t> played_;
    std::vector<Segment> segments_;
    std::vector<WaveFormatRecord> formats_;
    std::vector<uint8_t> scratch_;
    int64_t clock_ = 0;
};

} // namespace vorel::test
