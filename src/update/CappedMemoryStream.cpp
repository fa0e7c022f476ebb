/*
 * Throws the stored message before a write would carry the position past the limit: with limit
 * 100, position 95 and count 10, the write throws.
 */
#include "update/CappedMemoryStream.h"

#include "foundation/Exception.h"

namespace vorel {

CappedMemoryStream::CappedMemoryStream(int64_t limit, std::string message)
    : limit_(limit), message_(std::move(message)) {}

int32_t CappedMemoryStream::Write(const void* buffer, int32_t count) {
    if (count > 0 && GetPosition() > limit_ - count)
        throw Exception(message_);
    return MemoryStreamClass::Write(buffer, count);
}

} // namespace vorel
