/*
 * Runs zlib deflate and inflate from one StreamClass to another in kBufferSize chunks. Each call
 * reads the source into a local input array, feeds it through one z_stream, and writes what zlib
 * produced through the member buffer_ to the destination. ZStreamGuard ends the z_stream on every
 * exit, thrown ones included. Compressed wraps Compress around two memory streams.
 */
#include "net/ZLibClass.h"

#include "foundation/MemoryStreamClass.h"
#include "foundation/StreamClass.h"
#include "net/ECompressionError.h"
#include "net/EDecompressionError.h"

#include <zlib.h>

namespace vorel {

namespace {

constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

// Ends the zlib stream on every path.
template <int (*End)(z_streamp)> struct ZStreamGuard {
    z_stream& stream;
    ~ZStreamGuard() { End(&stream); }
};

} // namespace

std::string ZLibClass::Compressed(std::string_view bytes) {
    MemoryStreamClass source;
    source.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    source.SetPosition(0);
    MemoryStreamClass target;
    ZLibClass().Compress(source, target);
    return std::string(target.Memory(), static_cast<size_t>(target.GetSize()));
}

void ZLibClass::Compress(StreamClass& source, StreamClass& destination) {
    z_stream z{};
    // Levels 0 to 3 index kLevels, and any higher Level falls back to index 2. Level 7 therefore
    // compresses at -1, zlib's default level.
    const int level = kLevels[Level < 4 ? Level : 2];
    if (deflateInit2(&z, level, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ECompressionError("error");
    ZStreamGuard<deflateEnd> guard{z};
    std::array<unsigned char, kBufferSize> input{};

    // Calls deflate until it no longer fills the whole output buffer. With Z_FINISH it also keeps
    // going until Z_STREAM_END, so the stream trailer is always written.
    const auto drain = [&](int flush) {
        int result;
        do {
            z.next_out = buffer_.data();
            z.avail_out = kBufferSize;
            result = deflate(&z, flush);
            if (result == Z_STREAM_ERROR)
                throw ECompressionError("error");
            const auto produced = static_cast<int32_t>(kBufferSize - z.avail_out);
            if (produced > 0)
                destination.WriteBuffer(buffer_.data(), produced);
        } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    };

    while (true) {
        const int32_t n = source.Read(input.data(), kBufferSize);
        if (n <= 0)
            break;
        z.next_in = input.data();
        z.avail_in = static_cast<uInt>(n);
        drain(Z_NO_FLUSH);
    }
    // Finishing with no input flushes what deflate still holds, so an empty source still yields a
    // complete, empty zlib stream.
    z.next_in = nullptr;
    z.avail_in = 0;
    drain(Z_FINISH);
}

void ZLibClass::Decompress(StreamClass& source, StreamClass& destination) {
    z_stream z{};
    if (inflateInit2(&z, kWindowBits) != Z_OK)
        throw EDecompressionError("error");
    ZStreamGuard<inflateEnd> guard{z};
    std::array<unsigned char, kBufferSize> input{};
    // Output may grow the destination only from its current position up to StreamClass::kMaxSize.
    const int64_t room = StreamClass::kMaxSize - destination.GetPosition();
    int64_t written = 0;
    bool started = false;

    while (true) {
        const int32_t n = source.Read(input.data(), kBufferSize);
        if (n <= 0)
            break;
        started = true;
        z.next_in = input.data();
        z.avail_in = static_cast<uInt>(n);
        int result = Z_OK;
        // Keeps inflating while input remains or the last call filled the buffer, because zlib may
        // still hold output.
        while (z.avail_in > 0 || z.avail_out == 0) {
            z.next_out = buffer_.data();
            z.avail_out = kBufferSize;
            result = inflate(&z, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                throw ECompressionError("error");
            const auto produced = static_cast<int32_t>(kBufferSize - z.avail_out);
            // Checked before writing, so the destination never grows past the limit.
            if (written + produced > room)
                throw ECompressionError("Decompressed data exceeds the stream size limit");
            if (produced > 0)
                destination.WriteBuffer(buffer_.data(), produced);
            written += produced;
            // Returning here leaves any further source bytes unread.
            if (result == Z_STREAM_END)
                return;
            // Z_BUF_ERROR means no progress was possible with this input, so the next chunk is
            // read from the source.
            if (result == Z_BUF_ERROR)
                break;
        }
    }
    // Empty input is an empty file; input that stops inside the stream is not.
    if (started)
        throw ECompressionError("error");
}

} // namespace vorel
