#pragma once

// The pooled read connection of SqliteStore, shared by its source files.

#include "server/SqliteConnection.h"
#include "server/SqliteStore.h"

#include <memory>
#include <mutex>

namespace vorel {

// A read connection taken from the pool for one read, and given back.
class SqliteStore::Reader {
public:
    // Idle read connections kept for the next reads; more are opened while more
    // threads read at once.
    static constexpr size_t kMaxIdleReaders = 16;

    explicit Reader(SqliteStore& store) : store_(store) {
        {
            std::lock_guard lock(store_.readersMutex_);
            if (!store_.idleReaders_.empty()) {
                connection_ = std::move(store_.idleReaders_.back());
                store_.idleReaders_.pop_back();
            }
        }
        if (!connection_)
            connection_ = std::make_unique<SqliteConnection>(store_.directory_ / "vorel.sqlite",
                                                             SqliteConnection::Role::Reader);
    }
    ~Reader() {
        std::lock_guard lock(store_.readersMutex_);
        if (store_.idleReaders_.size() < kMaxIdleReaders)
            store_.idleReaders_.push_back(std::move(connection_));
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    SqliteConnection* operator->() { return connection_.get(); }

private:
    SqliteStore& store_;
    std::unique_ptr<SqliteConnection> connection_;
};

} // namespace vorel
