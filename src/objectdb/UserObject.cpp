/*
 * Defines the local user row: user name, password and remember flag, read and written in the same
 * order.
 */
#include "objectdb/UserObject.h"

#include "foundation/StreamClass.h"
#include "foundation/TextCodec.h"

namespace vorel {

// The identifier is parsed once, while static objects are made.
const Guid UserObject::kClassID = *Guid::Parse("{9F4C3FAC-213C-446C-8D02-9E5DF0780314}");

UserObject::UserObject() : BaseObjectClass(kClassID, Local("本地用户表")) {}

// The fields must be read in the order SaveToStream writes them, or every later field is misread.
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
