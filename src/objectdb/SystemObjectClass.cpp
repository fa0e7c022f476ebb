#include "objectdb/SystemObjectClass.h"

#include "foundation/StreamClass.h"
#include "foundation/TextCodec.h"

namespace vorel {

const Guid SystemObjectClass::kClassID = *Guid::Parse("{D1AC25C5-C41C-4926-B1D7-71760E406C56}");

SystemObjectClass::SystemObjectClass()
    : BaseObjectClass(kClassID, Local("文件数据库系统页")), StoredCaption(Caption()) {}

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
