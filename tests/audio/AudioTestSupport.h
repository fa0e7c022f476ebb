#pragma once

#include "MediaTestSupport.h"
#include "RecordingSoundDevice.h"
#include "audio/AudioInputClass.h"
#include "audio/TDXAudioOut.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorel::test {

// Serves the main thread's call queue until pred holds or timeout passes.
bool PumpUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Plays the run in progress on the recording device: the clock moves on
// only once the worker has done everything it can, so the record shows what
// a fast enough worker delivers. Stops at the end of the run or after
// maxBytes of output.
void PlayOut(TDXAudioOut& out, RecordingSoundDevice& device, int64_t maxBytes,
             uint32_t stepBytes = 16384);
// Waits until the worker is waiting for the device or parked.
bool WaitForWorker(TDXAudioOut& out, RecordingSoundDevice& device);

// Silence inserted between the first and the last played byte.
int64_t GapBytes(RecordingSoundDevice& device);

// Repeats bytes count times.
std::vector<uint8_t> Repeat(const std::vector<uint8_t>& bytes, int count);

// An input of synthetic PCM in any format: byte i of the stream is i % 251.
class PatternInput : public AudioInputClass {
public:
    PatternInput(int channels, int rate, int bits, uint32_t totalBytes);
    void ResetInput() override { SetBusy(false); }
    int GetBitsPerSample() override { return bits_; }
    int GetChannels() override { return channels_; }
    void ReadRaw(const uint8_t*& data, uint32_t& bytes) override;
    int GetSampleRate() override { return rate_; }
    void OpenForRun() override;

    std::vector<uint8_t> All() const { return data_; }
    // Fail reads after this many bytes (negative: never).
    int64_t FailAfter = -1;

private:
    int channels_;
    int rate_;
    int bits_;
    std::vector<uint8_t> data_;
    uint32_t position_ = 0;
};

} // namespace vorel::test
