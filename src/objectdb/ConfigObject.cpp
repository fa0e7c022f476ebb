/*
 * Registers the configuration table with TableRegistry and stores its row as a long-integer loop
 * count followed by one byte.
 */
#include "objectdb/ConfigObject.h"

#include "foundation/StreamClass.h"

namespace vorel {

const TableEntry& ConfigObject::kTable =
    TableRegistry::Register<ConfigObject>("{53921832-DBA0-4488-BF51-63DD13B3F51C}", "配置信息表");

ConfigObject::ConfigObject() : BaseObjectClass(kTable) {}

void ConfigObject::LoadFromStream(StreamClass& stream) {
    LoopCount = stream.ReadLongInt();
    Spare = stream.ReadByte();
}

void ConfigObject::SaveToStream(StreamClass& stream) {
    stream.WriteLongInt(LoopCount);
    // The trailing byte is written as zero whatever Spare holds; loading still reads it into
    // Spare.
    stream.WriteByte(0);
}

} // namespace vorel
