#pragma once

#include "audio/AudioStreamedInput.h"
#include "audio/Mpg123ReaderClass.h"

#include <atomic>

namespace vorel {

// The program's decoder input: an MP3 file held in memory, decoded to PCM
// between StartTime and EndTime for the output. The first sample of a range
// is the decoded frame floor(StartTime x rate / 10^7); the range ends before
// frame floor(EndTime x rate / 10^7).
class TWMIn : public AudioStreamedInput {
public:
    TWMIn() = default;
    ~TWMIn() override;

    void ResetInput() override;
    int GetBitsPerSample() override { return reader_.BitsPerSample(); }
    int GetChannels() override { return reader_.Channels(); }
    void ReadRaw(const uint8_t*& data, uint32_t& bytes) override;
    int GetSampleRate() override { return reader_.SampleRate(); }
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
    const Mpg123ReaderClass& Reader() const { return reader_; }

private:
    Mpg123ReaderClass reader_;
    std::atomic<bool> opened_{false};
};

} // namespace vorel
