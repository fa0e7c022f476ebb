#pragma once

#include <cstdint>

namespace vorel {

class StreamClass;

// The shape of decoded audio: interleaved signed PCM.
struct PcmFormat {
    int SampleRate = 0;
    int Channels = 0;
    int BitsPerSample = 0;

    int FrameBytes() const { return Channels * BitsPerSample / 8; }
};

// A recording's decoder, apart from whatever plays the result. Positions are
// sample frames of the decoded audio; a range read after SetRange holds
// exactly the samples a decode from the start gives at those positions.
class Decoder {
public:
    static constexpr int64_t kTicksPerSecond = 10'000'000;

    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    virtual ~Decoder() = default;

    // Opens the decoder on source, which must outlive it; false (and
    // closed) when source is nothing this decoder can play.
    virtual bool Open(StreamClass& source) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Stays as it was opened after Close.
    virtual PcmFormat Format() const = 0;
    // The exact number of sample frames a decode from the start yields.
    virtual int64_t LengthFrames() const = 0;
    // Seeks to startFrame and restricts reading to [startFrame, endFrame),
    // both clamped to the recording.
    virtual void SetRange(int64_t startFrame, int64_t endFrame) = 0;
    // Next decoded bytes of the range, whole frames, at most bytes, without
    // copying; data stays valid until the next call. bytes 0: the range is
    // over (or the data ends early).
    virtual void Read(const uint8_t*& data, uint32_t& bytes) = 0;
    // Forgets the partly handed-out decoded block.
    virtual void DropBlock() = 0;

    // Length in 100-ns units, rounded up so that it covers the last frame.
    int64_t Duration() const;
    // The frame at ticks (100 ns), rounded down.
    int64_t TicksToFrames(int64_t ticks) const;
};

} // namespace vorel
