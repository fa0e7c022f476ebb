/*
 * Implements the recording side of the test device. Every public accessor takes mutex_ and returns
 * a copy, and Advance renders the requested bytes into a scratch buffer under that same lock. The
 * OnPlayed and OnSilence overrides feed a played-byte buffer and a run-length list of segments
 * laid out on a byte clock.
 */
#include "RecordingSoundDevice.h"

namespace vorel::test {

int RecordingSoundDevice::SetFormat(const WaveFormatRecord& format) {
    std::lock_guard lock(mutex_);
    formats_.push_back(format);
    return SetFormatResult;
}

void RecordingSoundDevice::Advance(uint32_t bytes) {
    std::lock_guard lock(mutex_);
    scratch_.resize(bytes);
    Render(scratch_.data(), bytes);
}

bool RecordingSoundDevice::WorkerWaiting() {
    std::lock_guard lock(mutex_);
    for (const Block* block : Blocks())
        if (IsWaitedOn(*block))
            return true;
    return false;
}

std::vector<uint8_t> RecordingSoundDevice::Played() {
    std::lock_guard lock(mutex_);
    return played_;
}

std::vector<RecordingSoundDevice::Segment> RecordingSoundDevice::Segments() {
    std::lock_guard lock(mutex_);
    return segments_;
}

std::vector<WaveFormatRecord> RecordingSoundDevice::Formats() {
    std::lock_guard lock(mutex_);
    return formats_;
}

int64_t RecordingSoundDevice::ClockBytes() {
    std::lock_guard lock(mutex_);
    return clock_;
}

void RecordingSoundDevice::OnPlayed(const uint8_t* data, uint32_t bytes) {
    // Takes no lock of its own, and only sound bytes land in played_, so silence shows up in
    // segments_ alone.
    played_.insert(played_.end(), data, data + bytes);
    AddSegment(bytes, false);
}

void RecordingSoundDevice::OnSilence(uint32_t bytes) {
    AddSegment(bytes, true);
}

void RecordingSoundDevice::AddSegment(uint32_t bytes, bool silent) {
    // Consecutive calls of one kind merge: played 100, played 50, then silence 30 gives
    // {0,150,played} and {150,30,silent}, with clock_ at 180.
    if (!segments_.empty() && segments_.back().Silent == silent)
        segments_.back().Bytes += bytes;
    else
        segments_.push_back(Segment{clock_, bytes, silent});
    clock_ += bytes;
}

} // namespace vorel::test
