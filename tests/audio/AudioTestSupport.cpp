/*
 * Drives TDXAudioOut against a RecordingSoundDevice from the test thread. PumpUntil serves the
 * main-thread queue while waiting, which lets calls queued for that thread run. PlayOut uses it to
 * advance the device clock only after the worker has settled, GapBytes measures the silence
 * inserted between played segments, and PatternInput supplies deterministic PCM with optional read
 * failures.
 */
#include "AudioTestSupport.h"

#include "audio/TAuThread.h"
#include "foundation/Exception.h"
#include "foundation/MainThreadQueue.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace vorel::test {

// The predicate is tested before the deadline, so one that already holds returns true even with a
// zero timeout. Each round serves the queue for up to 1 ms, and false is returned only once the
// deadline has passed with the predicate still false.
bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        MainThreadQueue::CheckSynchronize(std::chrono::milliseconds(1));
    }
    return true;
}

// The worker counts as settled when it is waiting on the device, or when the output is no longer
// busy and its worker is parked.
bool WaitForWorker(TDXAudioOut& out, RecordingSoundDevice& device) {
    return PumpUntil(
        [&] { return device.WorkerWaiting() || (!out.Busy() && out.Worker()->IsParked()); });
}

// Output is measured from the clock at entry. The loop throws if the worker fails to settle within
// PumpUntil's default of 10 s, and it returns early once the run has ended. The last step is
// capped, so with maxBytes 40000 and steps of 16384 the clock moves by 16384, 16384 and then 7232.
void PlayOut(TDXAudioOut& out, RecordingSoundDevice& device, int64_t maxBytes, uint32_t stepBytes) {
    const int64_t start = device.ClockBytes();
    while (device.ClockBytes() - start < maxBytes) {
        if (!WaitForWorker(out, device))
            throw std::runtime_error("worker did not settle");
        if (!out.Busy() && out.Worker()->IsParked())
            return;
        const int64_t left = maxBytes - (device.ClockBytes() - start);
        device.Advance(static_cast<uint32_t>(std::min<int64_t>(stepBytes, left)));
    }
}

// Silence before the first played segment is ignored, and silence after the last played one stays
// pending and is never added. So silent 100, played, silent 50, played, silent 30 gives 50.
int64_t GapBytes(RecordingSoundDevice& device) {
    const auto segments = device.Segments();
    int64_t gap = 0;
    bool seenPlayed = false;
    int64_t pendingSilence = 0;
    for (const auto& s : segments) {
        if (s.Silent) {
            if (seenPlayed)
                pendingSilence += s.Bytes;
        } else {
            gap += pendingSilence;
            pendingSilence = 0;
            seenPlayed = true;
        }
    }
    return gap;
}

// A count of zero or less gives an empty vector.
std::vector<uint8_t> Repeat(const std::vector<uint8_t>& bytes, int count) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// The byte pattern repeats every 251 bytes. The frame size is bits / 8 * channels, so 16-bit
// stereo gives 4.
PatternInput::PatternInput(int channels, int rate, int bits, uint32_t totalBytes)
    : channels_(channels), rate_(rate), bits_(bits), data_(totalBytes) {
    for (uint32_t i = 0; i < totalBytes; ++i)
        data_[i] = static_cast<uint8_t>(i % 251);
    SetFrameSize(static_cast<uint16_t>(bits / 8 * channels));
}

// A second open while busy throws. Otherwise position resets, so every run reads from byte 0.
void PatternInput::OpenForRun() {
    if (Busy())
        throw Exception("busy");
    SetBusy(true);
    position_ = 0;
}

// Failure is checked before each read, so a read may cross FailAfter and only the next one throws:
// with FailAfter 100 and 64-byte reads, positions 64 and 128 succeed and the third read throws.
// Each read is capped at what remains, so at the end it returns 0 bytes.
void PatternInput::ReadRaw(const uint8_t*& data, uint32_t& bytes) {
    if (FailAfter >= 0 && position_ >= FailAfter)
        throw Exception("Pattern read failed");
    bytes = std::min<uint32_t>(bytes, static_cast<uint32_t>(data_.size()) - position_);
    data = data_.data() + position_;
    position_ += bytes;
}

} // namespace vorel::test
