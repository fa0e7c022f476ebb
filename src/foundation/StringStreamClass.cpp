/*
 * Keeps the bytes in dataString_ and a position clamped to their length. Read copies bytes out and
 * advances, Write overwrites and grows the string past its end, and Seek relies on
 * StreamClass::SeekWithin.
 */
#include "foundation/StringStreamClass.h"

#include "foundation/Exception.h"

#include <algorithm>
#include <cstring>

namespace vorel {

int32_t StringStreamClass::Read(void* buffer, int32_t count) {
    const int32_t available = Size() - position_;
    // Reading at the end sets AtEnd and returns 0; a read shorter than asked returns what there is
    // without setting AtEnd.
    if (available <= 0) {
        SetAtEnd(true);
        return 0;
    }
    if (count <= 0)
        return 0;
    const int32_t n = std::min(available, count);
    std::memcpy(buffer, dataString_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

void StringStreamClass::SetSize(int64_t newSize) {
    if (newSize < 0 || newSize > kMaxSize)
        throw Exception("Stream size limit of 2147483647 bytes exceeded");
    dataString_.resize(static_cast<size_t>(newSize));
}

int32_t StringStreamClass::Write(const void* buffer, int32_t count) {
    if (count <= 0)
        return 0;
    // Computed in 64 bits so that SetSize's limit check sees an end past 2147483647. For example,
    // size 4, position 2 and 5 bytes grow the string to 7.
    const int64_t end = int64_t(position_) + count;
    if (end > Size())
        SetSize(end);
    std::memcpy(dataString_.data() + position_, buffer, static_cast<size_t>(count));
    position_ += count;
    if (position_ >= Size())
        SetAtEnd(true);
    return count;
}

void StringStreamClass::Clear() {
    dataString_.clear();
    position_ = 0;
}

int32_t StringStreamClass::Seek(int32_t offset, int origin) {
    position_ = static_cast<int32_t>(SeekWithin(position_, Size(), offset, origin));
    return position_;
}

void StringStreamClass::SetDataString(std::string_view text) {
    dataString_.assign(text);
    position_ = 0;
}

} // namespace vorel
