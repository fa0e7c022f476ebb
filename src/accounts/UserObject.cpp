/*
 * Reads and writes a local user row as name, password and remember flag; both methods must keep
 * this same order for rows to read back.
 */
#include "accounts/UserObject.h"

#include "foundation/StreamClass.h"

namespace vorel {

const TableEntry& UserObject::kTable =
    TableRegistry::Register<UserObject>("{9F4C3FAC-213C-446C-8D02-9E5DF0780314}", "本地用户表");

UserObject::UserObject() : BaseObjectClass(kTable) {}

void UserObject::LoadFromStream(StreamClass& stream) {
    UserName = stream.ReadString();
    Password = stream.ReadString();
    RememberPassword = stream.ReadBoolean();
}

void UserObject::SaveToStream(StreamClass& stream) {
    stream.WriteString(UserName);
    stream.WriteString(Password);
    stream.WriteBoolean(RememberPassword);
}

} // namespace vorel
