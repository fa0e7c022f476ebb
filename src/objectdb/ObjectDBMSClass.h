#pragma once

#include "objectdb/VirtualConnectionClass.h"
#include "objectdb/VirtualSetClass.h"

#include <functional>
#include <memory>

namespace vorel {

// The database manager: owns the one connection and hands out record sets.
class ObjectDBMSClass {
public:
    using ConnectionFactory = std::function<std::unique_ptr<VirtualConnectionClass>()>;
    using SetFactory = std::function<std::unique_ptr<VirtualSetClass>(BaseObjectClass&)>;

    // A manager of database files (FileConnectionClass, FileSetClass).
    ObjectDBMSClass();
    ObjectDBMSClass(ConnectionFactory makeConnection, SetFactory makeSet);
    ObjectDBMSClass(const ObjectDBMSClass&) = delete;
    ObjectDBMSClass& operator=(const ObjectDBMSClass&) = delete;
    ~ObjectDBMSClass();

    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    VirtualConnectionClass& Connection() const { return *connection_; }
    // A closed record set on rowObject's table; the caller owns it and frees
    // it before the row object.
    std::unique_ptr<VirtualSetClass> OpenTable(BaseObjectClass& rowObject) const;

private:
    bool active_ = true;
    std::unique_ptr<VirtualConnectionClass> connection_;
    SetFactory makeSet_;
};

} // namespace vorel
