#pragma once

#include "foundation/DateTime.h"
#include "objectdb/VersionClass.h"

#include <functional>
#include <mutex>
#include <string>

namespace vorel {

class BaseObjectClass;
class VirtualSetClass;

// A connection to one database: its name, whether it is connected, and the
// re-entrant lock held around page allocation and row writes.
class VirtualConnectionClass {
public:
    using Clock = std::function<TDateTime()>;

    VirtualConnectionClass();
    VirtualConnectionClass(const VirtualConnectionClass&) = delete;
    VirtualConnectionClass& operator=(const VirtualConnectionClass&) = delete;
    virtual ~VirtualConnectionClass() = default;

    virtual void CreateDatabase() = 0;
    virtual void OpenDatabase() = 0;
    virtual bool FindTable(VirtualSetClass& set) = 0;
    virtual void PageMoved(VirtualSetClass& set) = 0;
    virtual void CreateTable(BaseObjectClass& rowObject, VirtualSetClass& set) = 0;
    virtual bool DatabaseExists() = 0;
    virtual void DeleteDatabase() = 0;

    bool Connected() const { return connected_; }
    const std::string& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const std::string& name);
    // Connects, creating the database when there is none; a failure leaves the
    // connection unconnected so that it may be retried.
    void Open();

    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }
    std::recursive_mutex& Mutex() { return lock_; }

    const VersionClass& Version() const { return version_; }

    // One save made of several writes (see DatabaseTransaction). Opens the
    // connection first when it is not connected.
    virtual void BeginTransaction() {}
    virtual void CommitTransaction() {}
    virtual void RollbackTransaction() noexcept {}

    // Source of the dates written into page headers and table rows.
    TDateTime Now() const { return clock_(); }
    void SetClock(Clock clock);

protected:
    // Whether the named file holds data worth keeping; an empty file does not.
    virtual bool DatabaseHasContent() { return DatabaseExists(); }
    // Called by Open before the database is created or read, and when
    // opening fails.
    virtual void Attach() {}
    virtual void Detach() noexcept {}

private:
    bool connected_ = false;
    std::string databaseName_;
    std::recursive_mutex lock_;
    VersionClass version_;
    Clock clock_;
};

} // namespace vorel
