/*
 * Reads from a borrowed byte view, advancing its own position; size changes and writes throw
 * eStreamError.
 */
#include "lesson/making/ByteViewStream.h"

#include "foundation/EStreamError.h"

#include <algorithm>
#include <cstring>

namespace vorel {

int32_t ByteViewStream::Read(void* buffer, int32_t count) {
    const int64_t available = GetSize() - position_;
    // At or past the end, the stream flags itself at end and reads nothing. A non-positive count
    // also reads nothing, but leaves that flag alone.
    if (available <= 0) {
        SetAtEnd(true);
        return 0;
    }
    if (count <= 0)
        return 0;
    const auto n = static_cast<int32_t>(std::min<int64_t>(available, count));
    std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

void ByteViewStream::SetSize(int64_t) {
    throw eStreamError("Can't write to a read-only view");
}

int32_t ByteViewStream::Write(const void*, int32_t) {
    throw eStreamError("Can't write to a read-only view");
}

int32_t ByteViewStream::Seek(int32_t offset, int origin) {
    // The new position is left to SeekWithin, with the view's size as the bound.
    position_ = SeekWithin(position_, GetSize(), offset, origin);
    // The 64-bit position is narrowed to the 32-bit return.
    return static_cast<int32_t>(position_);
}

} // namespace vorel
