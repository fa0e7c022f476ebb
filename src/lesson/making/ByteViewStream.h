#pragma once

#include "foundation/StreamClass.h"

#include <cstdint>
#include <string_view>

namespace vorel {

// A read-only stream over bytes someone else owns and keeps unchanged while
// it is read, with the memory stream's positioning; writes are refused.
class ByteViewStream : public StreamClass {
public:
    explicit ByteViewStream(std::string_view bytes) : bytes_(bytes) {}

    int64_t GetPosition() override { return position_; }
    int64_t GetSize() override { return static_cast<int64_t>(bytes_.size()); }
    int32_t Read(void* buffer, int32_t count) override;
    void SetSize(int64_t newSize) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Seek(int32_t offset, int origin) override;

private:
    std::string_view bytes_;
    int64_t position_ = 0;
};

} // namespace vorel
