#pragma once

#include "foundation/DateTime.h"
#include "foundation/Guid.h"

#include <array>
#include <cstdint>

namespace vorel {

enum class PageState : uint8_t { InUse = 0, Moved = 2, Dropped = 3 };

// The 68 bytes at the start of every page. Reserved bytes are kept as read so
// that rewriting a header changes only the fields the database owns.
struct PageHeader {
    static constexpr int32_t kSize = 68;
    static constexpr int32_t kStateOffset = 64;

    int32_t PageSize = 0;
    int32_t Reserved1 = 0;
    int32_t FirstRow = 0;
    int32_t LastRow = 0;
    int32_t DataEnd = 0;
    int32_t RowCount = 0;
    std::array<uint8_t, 16> Reserved2{};
    Guid TableID;
    TDateTime Stamp = 0;
    uint8_t State = 0;
    std::array<uint8_t, 3> Reserved3{};

    std::array<uint8_t, kSize> Encode() const;
    static PageHeader Decode(const uint8_t* bytes);
};

} // namespace vorel
