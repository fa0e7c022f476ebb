#pragma once

#include <cstdint>

struct mpg123_handle_struct;

namespace vorel {

class StreamClass;

// The decoder behind the program's input: libmpg123 reading MP3 through
// replaced reader callbacks over a StreamClass, delivering signed 16-bit
// interleaved PCM at the source's own rate and channel count. Positions are
// sample frames of the decoded audio.
class Mpg123ReaderClass {
public:
    // Offset at which a stream refused at its start is tried once more.
    static constexpr int32_t kRetryOffset = 30;

    Mpg123ReaderClass() = default;
    Mpg123ReaderClass(const Mpg123ReaderClass&) = delete;
    Mpg123ReaderClass& operator=(const Mpg123ReaderClass&) = delete;
    ~Mpg123ReaderClass();

    // Opens the decoder on source; IsOpen tells whether it worked.
    void OpenReader(StreamClass& source);
    void CloseReader();
    bool IsOpen() const { return handle_ != nullptr; }

    // Restricts reading to [startFrame, endFrame) and positions there.
    void SetRange(int64_t startFrame, int64_t endFrame);
    // Next decoded bytes of the range, at most bytes, without copying; data
    // stays valid until the next call. bytes 0: the range is over.
    void ReadSample(const uint8_t*& data, uint32_t& bytes);
    // Drops the partly handed-out decoded block.
    void DropSample();

    int BitsPerSample() const { return bitsPerSample_; }
    int Channels() const { return channels_; }
    int SampleRate() const { return sampleRate_; }
    int64_t LengthFrames() const { return lengthFrames_; }
    // Length in 100-ns units, rounded up so that it covers the last frame.
    int64_t Duration() const { return duration_; }
    bool HasAudio() const { return hasAudio_; }
    // Offset of the source at which the decoder accepted the stream.
    int32_t BaseOffset() const { return adapter_.base; }

    int64_t TicksToFrames(int64_t ticks) const;

    // The adapter the reader callbacks see: the source exposed from base on.
    struct Adapter {
        StreamClass* source = nullptr;
        int32_t base = 0;
    };

private:
    bool TryOpen(StreamClass& source, int32_t base);
    bool DecodeNextBlock();

    mpg123_handle_struct* handle_ = nullptr;
    Adapter adapter_;
    int bitsPerSample_ = 0;
    int channels_ = 0;
    int sampleRate_ = 0;
    int64_t lengthFrames_ = 0;
    int64_t duration_ = 0;
    bool hasAudio_ = false;
    const uint8_t* block_ = nullptr;
    uint32_t blockBytes_ = 0;
    uint32_t blockOffset_ = 0;
    int64_t framesLeft_ = 0;
};

} // namespace vorel
