#pragma once

#include <array>
#include <cstdint>

namespace vorel {

// The 40 bytes in front of every row body. Offsets are relative to the page.
struct RowHeader {
    static constexpr int32_t kSize = 40;

    int32_t PrevRow = 0;
    int32_t NextRow = 0;
    int32_t Replaces = 0;
    int32_t BodyLength = 0;
    int32_t InsertCount = 0;
    int32_t Reserved = 0;
    int32_t InsertTarget = 0;
    int32_t FirstInserted = 0;
    int32_t LastInserted = 0;
    int32_t SelfOffset = 0;

    std::array<uint8_t, kSize> Encode() const;
    static RowHeader Decode(const uint8_t* bytes);
};

} // namespace vorel
