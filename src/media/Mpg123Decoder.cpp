/*
 * Wraps libmpg123 as a Decoder over a StreamClass. The callbacks read and seek through an Adapter
 * that hides the bytes before a base offset. Open tries base 0 and then kRetryOffset, and TryOpen
 * freezes the format and scans for the exact length. SetRange seeks and sets the count of frames
 * left, and Read hands out whole-frame slices of mpg123's decoded blocks until that count runs
 * out.
 */
#include "media/Mpg123Decoder.h"

#include "foundation/StreamClass.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sys/types.h>

namespace vorel {

namespace {

constexpr int kBytesPerSample = 2;
constexpr long kPreFrames = 16;

// The count is capped for StreamClass::Read; a negative result reaches mpg123 as -1, an error.
ssize_t ReadCallback(void* handle, void* buffer, size_t count) {
    auto* adapter = static_cast<Mpg123Decoder::Adapter*>(handle);
    const auto wanted = static_cast<int32_t>(
        std::min<size_t>(count, static_cast<size_t>(std::numeric_limits<int32_t>::max())));
    const int32_t got = adapter->source->Read(buffer, wanted);
    return got < 0 ? -1 : got;
}

// Offsets are relative to base. With base 30, SEEK_SET 100 moves the source to 130 and returns
// 100, while SEEK_SET -10 would land before base and fails with -1.
off_t SeekCallback(void* handle, off_t offset, int whence) {
    auto* adapter = static_cast<Mpg123Decoder::Adapter*>(handle);
    StreamClass& source = *adapter->source;
    int64_t target;
    switch (whence) {
    case SEEK_SET:
        target = adapter->base + static_cast<int64_t>(offset);
        break;
    case SEEK_CUR:
        target = source.GetPosition() + static_cast<int64_t>(offset);
        break;
    case SEEK_END:
        target = source.GetSize() + static_cast<int64_t>(offset);
        break;
    default:
        return -1;
    }
    if (target < adapter->base || target > source.GetSize())
        return -1;
    source.Seek(static_cast<int32_t>(target), 0);
    return static_cast<off_t>(target - adapter->base);
}

} // namespace

Mpg123Decoder::~Mpg123Decoder() {
    Close();
}

bool Mpg123Decoder::Open(StreamClass& source) {
    Close();
    // Close releases any earlier handle first; the retry happens only when the source is longer
    // than kRetryOffset.
    return TryOpen(source, 0) || (source.GetSize() > kRetryOffset && TryOpen(source, kRetryOffset));
}

bool Mpg123Decoder::TryOpen(StreamClass& source, int32_t base) {
    int error = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    if (!mh)
        return false;
    // Gapless stays on, and a seek decodes enough frames before its target
    // to refill the bit reservoir: low-bitrate VBR frames borrow from up to
    // a dozen frames back, and with fewer pre-frames the first samples after
    // a seek differ from a full decode.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_param(mh, MPG123_PREFRAMES, kPreFrames, 0);
    mpg123_param(mh, MPG123_RESYNC_LIMIT, -1, 0);
    mpg123_format_none(mh);
    // A rate of 0 accepts any rate; only mono or stereo signed 16-bit output is allowed.
    mpg123_format2(mh, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    // adapter_ is a member, so the pointer handed to mpg123 stays valid while this decoder lives.
    adapter_ = Adapter{&source, base};
    source.Seek(base, 0);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    const bool opened =
        mpg123_replace_reader_handle(mh, ReadCallback, SeekCallback, nullptr) == MPG123_OK &&
        mpg123_open_handle(mh, &adapter_) == MPG123_OK &&
        mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK && rate > 0 &&
        channels > 0 && encoding == MPG123_ENC_SIGNED_16;
    // Any failed step frees the handle and clears the adapter, which leaves the decoder closed.
    if (!opened) {
        mpg123_delete(mh);
        adapter_ = Adapter{};
        return false;
    }
    // Freeze the format so that the decoder never switches mid-stream.
    mpg123_format_none(mh);
    mpg123_format(mh, rate, channels, encoding);
    // Only a full scan gives the exact length (an untagged VBR file would
    // otherwise be estimated far too short).
    mpg123_scan(mh);
    const off_t length = mpg123_length(mh);
    handle_ = mh;
    format_ = PcmFormat{static_cast<int>(rate), channels, kBytesPerSample * 8};
    lengthFrames_ = std::max<int64_t>(length, 0);
    // A freshly opened decoder is ready to read the whole recording.
    SetRange(0, lengthFrames_);
    return true;
}

void Mpg123Decoder::Close() {
    // The block points into mpg123's buffer, so it is dropped before the handle goes; format_ is
    // kept.
    DropBlock();
    if (handle_) {
        mpg123_close(handle_);
        mpg123_delete(handle_);
        handle_ = nullptr;
    }
    adapter_ = Adapter{};
    lengthFrames_ = 0;
    framesLeft_ = 0;
}

void Mpg123Decoder::SetRange(int64_t startFrame, int64_t endFrame) {
    DropBlock();
    framesLeft_ = 0;
    if (!handle_)
        return;
    startFrame = std::clamp<int64_t>(startFrame, 0, lengthFrames_);
    endFrame = std::clamp<int64_t>(endFrame, startFrame, lengthFrames_);
    // An empty range, or a failed seek below, leaves framesLeft_ at 0, so Read returns nothing.
    if (startFrame >= endFrame)
        return;
    if (mpg123_seek(handle_, static_cast<off_t>(startFrame), SEEK_SET) < 0)
        return;
    framesLeft_ = endFrame - startFrame;
}

void Mpg123Decoder::DropBlock() {
    block_ = nullptr;
    blockBytes_ = 0;
    blockOffset_ = 0;
}

void Mpg123Decoder::Read(const uint8_t*& data, uint32_t& bytes) {
    const auto frameBytes = static_cast<uint32_t>(format_.FrameBytes());
    while (framesLeft_ > 0 && frameBytes > 0) {
        if (blockOffset_ < blockBytes_) {
            const int64_t rangeBytes = framesLeft_ * frameBytes;
            // Example with stereo 16-bit audio (4 bytes a frame): a 4608-byte block, 1000 bytes
            // asked for and 100 frames left give rangeBytes 400. The call hands out 400 bytes and
            // ends the range.
            uint32_t take = std::min(blockBytes_ - blockOffset_, bytes);
            take = static_cast<uint32_t>(std::min<int64_t>(take, rangeBytes));
            take -= take % frameBytes;
            if (take == 0)
                break;
            data = block_ + blockOffset_;
            bytes = take;
            blockOffset_ += take;
            framesLeft_ -= take / frameBytes;
            return;
        }
        if (!DecodeNextBlock())
            break;
    }
    data = nullptr;
    bytes = 0;
}

bool Mpg123Decoder::DecodeNextBlock() {
    DropBlock();
    while (true) {
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        size_t size = 0;
        const int rc = mpg123_decode_frame(handle_, &frameNumber, &audio, &size);
        // A new format is accepted only when it keeps the frozen rate, channel count and encoding.
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(handle_, &rate, &channels, &encoding);
            if (rate != format_.SampleRate || channels != format_.Channels ||
                encoding != MPG123_ENC_SIGNED_16)
                return false;
        } else if (rc != MPG123_OK) {
            // The end of the data, or a failure in the middle: either way the
            // range is over.
            return false;
        }
        // The loop skips frames that yield no audio.
        if (size > 0 && audio) {
            block_ = audio;
            blockBytes_ = static_cast<uint32_t>(size);
            blockOffset_ = 0;
            return true;
        }
    }
}

} // namespace vorel
