#pragma once

#include "audio/AudioStreamedInput.h"
#include "media/Decoder.h"

#include <atomic>
#include <memory>

namespace vorel {

// The program's recording input: a recording held in memory, decoded to PCM
// between StartTime and EndTime for the output by the decoder that
// DecoderChoice picks for it. The first sample of a range
// is the decoded frame floor(StartTime x rate / 10^7); the range ends before
// frame floor(EndTime x rate / 10^7).
class TWMIn : public AudioStreamedInput {
public:
    TWMIn() = default;
    ~TWMIn() override;

    void ResetInput() override;
    int GetBitsPerSample() override { return Format().BitsPerSample; }
    int GetChannels() override { return Format().Channels; }
    void ReadRaw(const uint8_t*& data, uint32_t& bytes) override;
    int GetSampleRate() override { return Format().SampleRate; }
    int64_t GetTotalTime() override;
    void OpenForRun() override;
    bool SetRange(int64_t start, int64_t end) override;
    // Closes what was open, then keeps the stream (not owned).
    void SetStream(StreamClass* stream) override;
    // Opens the decoder on the stream; a stream it cannot decode leaves
    // Opened false without raising.
    virtual void OpenSource();

    void CloseSource();
    void RewindReader();
    bool Opened() const { return opened_.load(); }

private:
    PcmFormat Format() const { return decoder_ ? decoder_->Format() : PcmFormat{}; }

    std::unique_ptr<Decoder> decoder_;
    std::atomic<bool> opened_{false};
};

} // namespace vorel
