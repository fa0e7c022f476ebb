/*
 * Converts the 40-byte row header to and from bytes as ten 32-bit fields, field i at byte i*4.
 * Encode and Decode walk the same list of fields.
 */
#include "objectdb/RowHeader.h"

#include "foundation/ByteOrder.h"

namespace vorel {

using namespace byteorder;

std::array<uint8_t, RowHeader::kSize> RowHeader::Encode() const {
    std::array<uint8_t, kSize> b{};
    // The order of this list is the on-disk layout. Decode's list must name the same fields in the
    // same order.
    const int32_t fields[] = {PrevRow,  NextRow,      Replaces,      BodyLength,   InsertCount,
                              Reserved, InsertTarget, FirstInserted, LastInserted, SelfOffset};
    // 10 fields of 4 bytes fill exactly kSize = 40.
    for (size_t i = 0; i < 10; ++i)
        Store(&b[i * 4], fields[i]);
    return b;
}

RowHeader RowHeader::Decode(const uint8_t* b) {
    RowHeader h;
    int32_t* fields[] = {&h.PrevRow,      &h.NextRow,   &h.Replaces,     &h.BodyLength,
                         &h.InsertCount,  &h.Reserved,  &h.InsertTarget, &h.FirstInserted,
                         &h.LastInserted, &h.SelfOffset};
    for (size_t i = 0; i < 10; ++i)
        *fields[i] = Load<int32_t>(&b[i * 4]);
    return h;
}

} // namespace vorel
