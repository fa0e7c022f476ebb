/*
 * Inflates a zlib stream through a fixed 64 KiB buffer, feeding at most 1 MiB of input at a time.
 * It checks the running output size against the limit after every inflate call, so the output
 * never grows past the limit.
 */
#include "server/BoundedInflater.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace vorel {

BoundedInflater::Output BoundedInflater::Inflate(std::string_view compressed, size_t limit) {
    Output out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return out;
    std::array<unsigned char, 65536> buffer{};
    size_t offered = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (z.avail_in == 0) {
            if (offered == compressed.size())
                break; // truncated
            // The 1 MiB cap keeps each piece within avail_in's uInt range.
            const size_t piece = std::min<size_t>(compressed.size() - offered, 1u << 20);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + offered));
            z.avail_in = static_cast<uInt>(piece);
            offered += piece;
        }
        z.next_out = buffer.data();
        z.avail_out = static_cast<uInt>(buffer.size());
        rc = inflate(&z, Z_NO_FLUSH);
        const size_t produced = buffer.size() - z.avail_out;
        // The check comes before appending: with a limit of 100000 and 98000 bytes held, a
        // 3000-byte chunk is refused.
        if (out.data.size() + produced > limit) {
            inflateEnd(&z);
            out.result = Result::TooLarge;
            out.data.clear();
            return out;
        }
        out.data.append(reinterpret_cast<const char*>(buffer.data()), produced);
        // Z_BUF_ERROR with the input used up only means more input is wanted; the loop then
        // refills or, when none is left, stops as truncated.
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            rc = Z_OK;
    }
    // Counts only the bytes zlib took, so any bytes after the stream's end are left out.
    out.consumed = offered - z.avail_in;
    inflateEnd(&z);
    // A truncated stream or a zlib error keeps the default Corrupt result with no data.
    if (rc != Z_STREAM_END) {
        out.data.clear();
        return out;
    }
    out.result = Result::Ok;
    return out;
}

} // namespace vorel
