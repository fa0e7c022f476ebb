/*
 * Owns the one connection, built by a factory at construction, and builds record sets through a
 * second factory, wiring each to that connection.
 */
#include "objectdb/ObjectDBMSClass.h"

#include "objectdb/FileConnectionClass.h"
#include "objectdb/FileSetClass.h"
#include "objectdb/ObjectDBMessages.h"
#include "objectdb/eObjectDB.h"

namespace vorel {

ObjectDBMSClass::ObjectDBMSClass()
    : ObjectDBMSClass([] { return std::make_unique<FileConnectionClass>(); },
                      [](BaseObjectClass& row) { return std::make_unique<FileSetClass>(row); }) {}

ObjectDBMSClass::ObjectDBMSClass(ConnectionFactory makeConnection, SetFactory makeSet)
    : connection_(makeConnection()), makeSet_(std::move(makeSet)) {}

ObjectDBMSClass::~ObjectDBMSClass() = default;

std::unique_ptr<VirtualSetClass> ObjectDBMSClass::OpenTable(BaseObjectClass& rowObject) const {
    // Sets are handed out only while the manager is active.
    if (!active_)
        throw eObjectDB(dbmsg::ManagerNotActive());
    auto set = makeSet_(rowObject);
    // The set only points at the connection, which the manager keeps owning.
    set->SetConnection(connection_.get());
    return set;
}

} // namespace vorel
