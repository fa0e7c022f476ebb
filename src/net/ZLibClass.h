#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorel {

class StreamClass;

// Compresses a stream into another in the zlib format (RFC 1950) and back,
// through fixed 8,192-byte buffers.
class ZLibClass {
public:
    static constexpr int kBufferSize = 8192;
    static constexpr int kLevels[4] = {0, 1, -1, 9};

    // Reads source from its current position to its end; writes at the
    // destination's position. Raises ECompressionError "error" on failure.
    void Compress(StreamClass& source, StreamClass& destination);
    // The same for bytes in memory, at the default level.
    static std::string Compressed(std::string_view bytes);
    // Inflates from the source's position until the end of the zlib stream
    // (bytes after it are ignored). An empty source gives an empty output.
    // Corrupt or truncated data raises ECompressionError "error"; inflate that
    // cannot start raises EDecompressionError "error". Output that would grow
    // the destination past the stream size limit is refused.
    void Decompress(StreamClass& source, StreamClass& destination);

    uint8_t Level = 2;

private:
    std::array<unsigned char, kBufferSize> buffer_{};
};

} // namespace vorel
