/*
 * Reads and writes the 16 raw version bytes.
 */
#include "objectdb/VersionClass.h"

#include "foundation/StreamClass.h"

namespace vorel {

void VersionClass::Read(StreamClass& stream) {
    bytes_.fill(0);
    // After a short read the block is all zeros, never a partial mix of old and new bytes.
    if (stream.ReadBuffer(bytes_.data(), kSize) != kSize)
        bytes_.fill(0);
}

void VersionClass::Write(StreamClass& stream) const {
    stream.WriteBuffer(bytes_.data(), kSize);
}

} // namespace vorel
