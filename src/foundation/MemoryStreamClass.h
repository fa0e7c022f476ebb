#pragma once

#include "foundation/StreamClass.h"

#include <string>

namespace vorel {

// A growable buffer in memory. Size and Memory behave as an exact-size buffer;
// spare capacity is kept privately so that appending many small values costs
// amortised constant time.
class MemoryStreamClass : public StreamClass {
public:
    static constexpr uint32_t kExternalBuffer = 2;

    MemoryStreamClass() = default;
    ~MemoryStreamClass() override;

    int64_t GetPosition() override { return position_; }
    int64_t GetSize() override { return size_; }
    int32_t Read(void* buffer, int32_t count) override;
    void SetSize(int64_t newSize) override;
    int32_t Write(const void* buffer, int32_t count) override;
    void Clear() override;
    int32_t Seek(int32_t offset, int origin) override;

    uint32_t Flags() const { return flags_; }
    char* Memory() const { return memory_; }
    char* CurrentPointer() const;
    char* Skip(int32_t count);
    void SetPointer(char* buffer, int32_t size);
    void Reset();
    void LoadFromStream(StreamClass& source);
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName);

private:
    void Reallocate(int64_t newSize);
    void ReleaseOwned();

    uint32_t flags_ = 0;
    char* memory_ = nullptr;
    int32_t position_ = 0;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
};

} // namespace vorel
