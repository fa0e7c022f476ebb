#include "objectdb/ConfigObject.h"

#include "foundation/StreamClass.h"
#include "foundation/TextCodec.h"

namespace vorel {

const Guid ConfigObject::kClassID = *Guid::Parse("{53921832-DBA0-4488-BF51-63DD13B3F51C}");

ConfigObject::ConfigObject() : BaseObjectClass(kClassID, Local("配置信息表")) {}

void ConfigObject::LoadFromStream(StreamClass& stream) {
    LoopCount = stream.ReadLongInt();
    Spare = stream.ReadByte();
}

void ConfigObject::SaveToStream(StreamClass& stream) {
    stream.WriteLongInt(LoopCount);
    stream.WriteByte(0);
}

} // namespace vorel
