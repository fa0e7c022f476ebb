#pragma once

#include "audio/AudioOutputClass.h"
#include "audio/DSOutputClass.h"
#include "audio/WaveFormatRecord.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vorel {

// The program's sound output: double buffering on the sound device, one
// buffer playing while the other holds the next block.
class TDXAudioOut : public AudioOutputClass {
public:
    static constexpr uint32_t kBufferFrames = 65536;

    TDXAudioOut();
    ~TDXAudioOut() override;

    // Opens the default sound device; raises Exception "Failed to create
    // DirectSound device" when there is none.
    void CreateDevice();
    // Uses the given device instead (a recording device in tests).
    void CreateDevice(std::unique_ptr<SoundDevice> device);

    // Attaches the input and sizes the two device buffers for its format; a
    // null input detaches the current one.
    void SetInput(AudioInputClass* input) override;
    void Pause() override;
    void Resume() override;

    uint32_t BufferFrames() const { return bufferFrames_; }
    uint32_t BufferBytes() const { return bufferBytes_; }
    int BitsPerSample() const { return bitsPerSample_; }
    int Channels() const { return channels_; }
    int SampleRate() const { return sampleRate_; }
    bool InputEnded() const { return inputEnded_; }
    const WaveFormatRecord& Format() const { return format_; }
    // Worker side: the pass of the last byte the device played, or of the
    // first one it will play when it has played none of the run yet.
    int32_t HeardPass();
    DSOutputClass& Device() { return *device_; }

protected:
    void FinishRun() override;
    bool PumpStep(bool abort) override;
    void BeginRun() override {}
    void PrepareRun() override;

    // Fills the staging block from the input, at most limit bytes.
    uint32_t PullInput() { return PullInput(bufferBytes_); }
    uint32_t PullInput(uint32_t limit);

private:
    // How long the worker waits for the playing buffer's end before it looks
    // at its requests again.
    static constexpr std::chrono::milliseconds kEndWait{10};

    void FirstStep(DSBufferClass& current);
    bool AfterBufferEnd(DSBufferClass& finished);
    // Fills buffer with the staging block's first count bytes and their marks.
    void FillFromStaging(DSBufferClass& buffer, uint32_t count);

    std::unique_ptr<DSOutputClass> device_;
    // Serialises the worker's buffer steps against Pause and Resume.
    std::mutex stepMutex_;
    uint32_t bufferFrames_ = kBufferFrames;
    uint32_t bufferBytes_ = 0;
    std::vector<uint8_t> staging_;
    // Where each pass begins in the staging block.
    std::vector<PassMark> stagingMarks_;
    int bitsPerSample_ = 0;
    int channels_ = 0;
    int sampleRate_ = 0;
    bool inputEnded_ = false;
    WaveFormatRecord format_;
};

} // namespace vorel
