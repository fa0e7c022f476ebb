/*
 * Registers the system table and reads and writes its single row: the stored caption, the
 * allocation table position, and then the version block. Load and Save must keep the same field
 * order.
 */
#include "objectdb/SystemObjectClass.h"

#include "foundation/StreamClass.h"

namespace vorel {

const TableEntry& SystemObjectClass::kTable = TableRegistry::Register<SystemObjectClass>(
    "{D1AC25C5-C41C-4926-B1D7-71760E406C56}", "文件数据库系统页");

// A newly made row starts with the registered caption, so a row that was never loaded still writes
// a caption.
SystemObjectClass::SystemObjectClass() : BaseObjectClass(kTable), StoredCaption(Caption()) {}

void SystemObjectClass::LoadFromStream(StreamClass& stream) {
    StoredCaption = stream.ReadString();
    FATPos = stream.ReadInteger();
    Version.Read(stream);
}

void SystemObjectClass::SaveToStream(StreamClass& stream) {
    stream.WriteString(StoredCaption);
    stream.WriteInteger(FATPos);
    Version.Write(stream);
}

} // namespace vorel
