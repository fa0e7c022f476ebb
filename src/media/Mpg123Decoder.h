#pragma once

#include "media/Decoder.h"

#include <cstdint>

struct mpg123_handle_struct;

namespace vorel {

class StreamClass;

// The MP3 decoder: libmpg123 reading through replaced reader callbacks over
// a StreamClass, delivering signed 16-bit interleaved PCM at the source's
// own rate and channel count.
class Mpg123Decoder : public Decoder {
public:
    // Offset at which a stream refused at its start is tried once more.
    static constexpr int32_t kRetryOffset = 30;

    Mpg123Decoder() = default;
    ~Mpg123Decoder() override;

    bool Open(StreamClass& source) override;
    void Close() override;
    bool IsOpen() const override { return handle_ != nullptr; }
    PcmFormat Format() const override { return format_; }
    int64_t LengthFrames() const override { return lengthFrames_; }
    void SetRange(int64_t startFrame, int64_t endFrame) override;
    void Read(const uint8_t*& data, uint32_t& bytes) override;
    void DropBlock() override;

    // Offset of the source at which the decoder accepted the stream.
    int32_t BaseOffset() const { return adapter_.base; }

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
    PcmFormat format_;
    int64_t lengthFrames_ = 0;
    const uint8_t* block_ = nullptr;
    uint32_t blockBytes_ = 0;
    uint32_t blockOffset_ = 0;
    int64_t framesLeft_ = 0;
};

} // namespace vorel
