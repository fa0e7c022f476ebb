/*
 * Gives the two non-abstract behaviours of a record set: moving to a record by its index, and
 * binding a connection before opening.
 */
#include "objectdb/VirtualSetClass.h"

namespace vorel {

void VirtualSetClass::SetRecNo(int32_t index) {
    // A move through SetRecNo always loads into the set's own row object, because object is null.
    MoveTo(index, true, nullptr);
}

void VirtualSetClass::AttachAndOpen(VirtualConnectionClass& connection, BaseObjectClass* object,
                                    bool load) {
    // The connection is stored first, so the subclass's Open can already reach it.
    connection_ = &connection;
    Open(load, object);
}

} // namespace vorel
