/*
 * Converts a page header to and from its 68 bytes at fixed offsets, through the byteorder Store
 * and Load helpers. Encode and Decode must use the same offsets: six 32-bit fields from byte 0,
 * Reserved2 at 24, the table identifier at 40, the stamp at 56, the state byte at kStateOffset and
 * Reserved3 at 65. Reserved bytes go back out exactly as they were read.
 */
#include "objectdb/PageHeader.h"

#include "foundation/ByteOrder.h"

#include <algorithm>

namespace vorel {

using namespace byteorder;

std::array<uint8_t, PageHeader::kSize> PageHeader::Encode() const {
    // Zero-filled first, so any byte the stores below do not cover is written as zero.
    std::array<uint8_t, kSize> b{};
    Store(&b[0], PageSize);
    Store(&b[4], Reserved1);
    Store(&b[8], FirstRow);
    Store(&b[12], LastRow);
    Store(&b[16], DataEnd);
    Store(&b[20], RowCount);
    std::copy(Reserved2.begin(), Reserved2.end(), &b[24]);
    const auto id = TableID.ToBytes();
    std::copy(id.begin(), id.end(), &b[40]);
    StoreDouble(&b[56], Stamp);
    b[kStateOffset] = State;
    std::copy(Reserved3.begin(), Reserved3.end(), &b[65]);
    return b;
}

// The caller must supply at least kSize readable bytes, because no length is checked.
PageHeader PageHeader::Decode(const uint8_t* b) {
    PageHeader h;
    h.PageSize = Load<int32_t>(&b[0]);
    h.Reserved1 = Load<int32_t>(&b[4]);
    h.FirstRow = Load<int32_t>(&b[8]);
    h.LastRow = Load<int32_t>(&b[12]);
    h.DataEnd = Load<int32_t>(&b[16]);
    h.RowCount = Load<int32_t>(&b[20]);
    std::copy(&b[24], &b[40], h.Reserved2.begin());
    h.TableID = Guid::FromBytes(&b[40]);
    h.Stamp = LoadDouble(&b[56]);
    h.State = b[kStateOffset];
    std::copy(&b[65], &b[68], h.Reserved3.begin());
    return h;
}

} // namespace vorel
