#pragma once

#include "objectdb/VirtualConnectionClass.h"

namespace vorel {

// Makes the writes of its scope one save: they all reach the database file
// when Commit is called, or none does (on an exception, or without Commit).
// Transactions nest; only the outermost one writes.
class DatabaseTransaction {
public:
    explicit DatabaseTransaction(VirtualConnectionClass& connection) : connection_(connection) {
        connection_.BeginTransaction();
    }
    ~DatabaseTransaction() {
        if (!done_)
            connection_.RollbackTransaction();
    }
    DatabaseTransaction(const DatabaseTransaction&) = delete;
    DatabaseTransaction& operator=(const DatabaseTransaction&) = delete;

    void Commit() {
        done_ = true;
        connection_.CommitTransaction();
    }

private:
    VirtualConnectionClass& connection_;
    bool done_ = false;
};

} // namespace vorel
