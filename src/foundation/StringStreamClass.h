#pragma once

#include "foundation/StreamClass.h"

#include <string>
#include <string_view>

namespace vorel {

// A stream over its own copy of an 8-bit string. Unlike the memory stream,
// Seek with origin 2 counts the offset back from the end.
class StringStreamClass : public StreamClass {
public:
    StringStreamClass() = default;
    explicit StringStreamClass(std::string_view text) : dataString_(text) {}

    int64_t GetPosition() override { return position_; }
    int64_t GetSize() override { return static_cast<int64_t>(dataString_.size()); }
    int32_t Read(void* buffer, int32_t count) override;
    void SetSize(int64_t newSize) override;
    int32_t Write(const void* buffer, int32_t count) override;
    void Clear() override;
    int32_t Seek(int32_t offset, int origin) override;

    void SetDataString(std::string_view text);
    const std::string& DataString() const { return dataString_; }

private:
    int32_t Size() const { return static_cast<int32_t>(dataString_.size()); }

    std::string dataString_;
    int32_t position_ = 0;
};

} // namespace vorel
