#pragma once

#include "RecordingSoundDevice.h"
#include "audio/AudioInputClass.h"
#include "audio/TDXAudioOut.h"
#include "foundation/MemoryStreamClass.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorel::test {

std::string AudioFixturePath(const std::string& name);
std::vector<uint8_t> ReadFixtureBytes(const std::string& name);
std::unique_ptr<MemoryStreamClass> StreamOf(const std::vector<uint8_t>& bytes);

// Full decode of an MP3 file straight through libmpg123, as 16-bit PCM.
struct Decoded {
    int Rate = 0;
    int Channels = 0;
    std::vector<int16_t> Samples;
    int64_t Frames() const {
        return Channels ? static_cast<int64_t>(Samples.size()) / Channels : 0;
    }
    std::vector<uint8_t> Bytes(int64_t firstFrame, int64_t endFrame) const;
};
Decoded ReferenceDecode(const std::vector<uint8_t>& mp3);

// The frame at time ticks (100 ns), rounded down.
int64_t FrameAt(int64_t ticks, int rate);

std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes);
// Pitch of the stretch (Hz) from its zero crossings.
double EstimatePitch(const std::vector<int16_t>& samples, int channels, int channel,
                     int64_t firstFrame, int64_t frames, int rate);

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
