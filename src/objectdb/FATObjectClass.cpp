/*
 * Registers the allocation-table row type and converts one row to and from a stream. The fixed
 * fields are packed into one 56-byte block at fixed offsets (id 0, first page 16, reserved 20, the
 * two dates 24 and 32, reserved bytes 40), followed by the version and two strings, so load and
 * save must keep identical offsets.
 */
#include "objectdb/FATObjectClass.h"

#include "foundation/ByteOrder.h"
#include "foundation/StreamClass.h"

#include <algorithm>

namespace vorel {

using namespace byteorder;

const TableEntry& FATObjectClass::kTable = TableRegistry::Register<FATObjectClass>(
    "{82B1FE2C-4978-4517-801B-B9749112EDAD}", "文件数据库分配表页");

FATObjectClass::FATObjectClass() : BaseObjectClass(kTable) {}

void FATObjectClass::LoadFromStream(StreamClass& stream) {
    std::array<uint8_t, kFixedBlockSize> b{};
    // A short read of the block leaves every fixed field zero rather than half filled; the version
    // and strings are still read after it.
    if (stream.ReadBuffer(b.data(), kFixedBlockSize) != kFixedBlockSize)
        b.fill(0);
    TableID = Guid::FromBytes(&b[0]);
    FirstPage = Load<int32_t>(&b[16]);
    Reserved = Load<int32_t>(&b[20]);
    Created = LoadDouble(&b[24]);
    ReservedDate = LoadDouble(&b[32]);
    std::copy_n(b.begin() + 40, Reserved16.size(), Reserved16.begin());
    Version.Read(stream);
    TableName = stream.ReadString();
    Extra = stream.ReadString();
}

void FATObjectClass::SaveToStream(StreamClass& stream) {
    std::array<uint8_t, kFixedBlockSize> b{};
    const auto id = TableID.ToBytes();
    std::copy(id.begin(), id.end(), &b[0]);
    Store(&b[16], FirstPage);
    Store(&b[20], Reserved);
    StoreDouble(&b[24], Created);
    StoreDouble(&b[32], ReservedDate);
    // Bytes 40 to 55 end exactly at kFixedBlockSize (40 + 16 = 56).
    std::copy(Reserved16.begin(), Reserved16.end(), b.begin() + 40);
    stream.WriteBuffer(b.data(), kFixedBlockSize);
    Version.Write(stream);
    stream.WriteString(TableName);
    stream.WriteString(Extra);
}

} // namespace vorel
