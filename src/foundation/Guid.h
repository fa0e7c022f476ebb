#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorel {

// A GUID in its memory layout: 32-bit part, two 16-bit parts, eight bytes.
struct Guid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    std::array<uint8_t, 8> Data4{};

    bool operator==(const Guid&) const = default;
    bool IsNull() const { return *this == Guid{}; }

    // The 16 bytes as stored: little-endian parts, then Data4 in order.
    std::array<uint8_t, 16> ToBytes() const;
    static Guid FromBytes(const uint8_t* bytes);

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    std::string ToString() const;
    static std::optional<Guid> Parse(std::string_view text);
};

} // namespace vorel
