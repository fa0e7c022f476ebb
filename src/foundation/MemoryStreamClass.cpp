/*
 * An in-memory stream over one byte block. position_ and size_ bound what Read, Write and Seek
 * see, while capacity_ tracks the allocation, so Write grows it by doubling and Reallocate shrinks
 * it when most of it would go unused. SetPointer puts the stream over a caller's buffer marked
 * kExternalBuffer; that block is never freed, and any growth throws.
 */
#include "foundation/MemoryStreamClass.h"

#include "foundation/Exception.h"
#include "foundation/FileStreamClass.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vorel {

MemoryStreamClass::~MemoryStreamClass() {
    ReleaseOwned();
}

void MemoryStreamClass::ReleaseOwned() {
    // Only an owned block is freed; an external buffer is just forgotten.
    if (flags_ != kExternalBuffer)
        std::free(memory_);
    memory_ = nullptr;
    capacity_ = 0;
    flags_ = 0;
}

int32_t MemoryStreamClass::Read(void* buffer, int32_t count) {
    const int32_t available = size_ - position_;
    // Only an exhausted stream sets the end flag. A zero count with data left returns 0 without
    // setting it.
    if (available <= 0) {
        SetAtEnd(true);
        return 0;
    }
    if (count <= 0)
        return 0;
    const int32_t n = std::min(available, count);
    std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

void MemoryStreamClass::Reallocate(int64_t newSize) {
    if (newSize < 0 || newSize > kMaxSize)
        throw Exception("Stream size limit of 2147483647 bytes exceeded");
    const auto n = static_cast<int32_t>(newSize);
    if (n == 0) {
        ReleaseOwned();
        size_ = 0;
        return;
    }
    const bool tooSmall = n > capacity_;
    const bool wasteful = n < capacity_ / 4;
    // Example: capacity 100 and size 101 allocates max(101, min(200, kMaxSize)) = 200. Capacity
    // 200 and size 40, which is below 50, reallocates down to exactly 40.
    if (tooSmall || wasteful) {
        int64_t capacity = n;
        if (tooSmall)
            capacity = std::max<int64_t>(n, std::min<int64_t>(int64_t(capacity_) * 2, kMaxSize));
        void* grown = std::realloc(memory_, static_cast<size_t>(capacity));
        if (grown == nullptr)
            throw std::bad_alloc();
        memory_ = static_cast<char*>(grown);
        capacity_ = static_cast<int32_t>(capacity);
    }
    size_ = n;
}

void MemoryStreamClass::SetSize(int64_t newSize) {
    if (flags_ == kExternalBuffer)
        throw Exception("Cannot set new size");
    const int32_t oldSize = size_;
    Reallocate(newSize);
    // Growth leaves the fresh bytes undefined, so SetSize zeroes them. Shrinking keeps the bytes
    // that remain.
    if (size_ > oldSize)
        std::memset(memory_ + oldSize, 0, static_cast<size_t>(size_ - oldSize));
}

int32_t MemoryStreamClass::Write(const void* buffer, int32_t count) {
    if (count <= 0)
        return 0;
    const int64_t end = int64_t(position_) + count;
    if (end > size_) {
        if (flags_ == kExternalBuffer)
            throw Exception("Cannot set new size");
        const int32_t oldSize = size_;
        Reallocate(end);
        // Bytes between the old size and a position past it would otherwise stay undefined. The
        // range from the position on is overwritten by the copy below.
        if (position_ > oldSize)
            std::memset(memory_ + oldSize, 0, static_cast<size_t>(position_ - oldSize));
    }
    std::memcpy(memory_ + position_, buffer, static_cast<size_t>(count));
    position_ += count;
    if (position_ >= size_)
        SetAtEnd(true);
    return count;
}

void MemoryStreamClass::Clear() {
    ReleaseOwned();
    size_ = 0;
    position_ = 0;
}

int32_t MemoryStreamClass::Seek(int32_t offset, int origin) {
    position_ = static_cast<int32_t>(SeekWithin(position_, size_, offset, origin));
    return position_;
}

char* MemoryStreamClass::CurrentPointer() const {
    return position_ < size_ ? memory_ + position_ : nullptr;
}

char* MemoryStreamClass::Skip(int32_t count) {
    const int64_t position = int64_t(position_) + count;
    // Landing exactly on the end also returns null, as there is no byte there. A negative result
    // clamps to 0.
    if (position >= size_) {
        position_ = size_;
        SetAtEnd(true);
        return nullptr;
    }
    position_ = static_cast<int32_t>(std::max<int64_t>(position, 0));
    return memory_ + position_;
}

void MemoryStreamClass::SetPointer(char* buffer, int32_t size) {
    ReleaseOwned();
    memory_ = buffer;
    // A null buffer leaves an empty owned stream, with flags_ cleared by ReleaseOwned.
    size_ = buffer != nullptr ? std::max(size, 0) : 0;
    capacity_ = size_;
    position_ = 0;
    if (buffer != nullptr)
        flags_ = kExternalBuffer;
}

void MemoryStreamClass::Reset() {
    SetSize(0);
    position_ = 0;
}

void MemoryStreamClass::LoadFromStream(StreamClass& source) {
    SetSize(source.GetSize());
    CopyFrom(source, size_);
}

void MemoryStreamClass::LoadFromFile(const std::string& fileName) {
    FileStreamClass file(fileName, FileStreamClass::kGenericRead, 0);
    LoadFromStream(file);
}

void MemoryStreamClass::SaveToFile(const std::string& fileName) {
    FileStreamClass file(fileName, 0, 0);
    file.SetSize(size_);
    file.SeekTo(0);
    file.CopyFrom(*this, size_);
}

} // namespace vorel
