#pragma once

#include <array>
#include <cstdint>

namespace vorel {

class StreamClass;

// A 16-byte version block stored with the system row and the allocation
// table rows; all zero in the files this program writes.
class VersionClass {
public:
    static constexpr int32_t kSize = 16;

    void CopyFrom(const VersionClass& other) { bytes_ = other.bytes_; }
    void Read(StreamClass& stream);
    void Write(StreamClass& stream) const;
    const std::array<uint8_t, kSize>& Bytes() const { return bytes_; }

private:
    std::array<uint8_t, kSize> bytes_{};
};

} // namespace vorel
