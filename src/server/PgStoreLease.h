#pragma once

#include "server/PgConnection.h"
#include "server/PgStore.h"

#include <memory>
#include <mutex>

namespace vorel {

// A connection taken from the pool for one action, and given back unless
// it broke.
class PgStore::Lease {
public:
    explicit Lease(PgStore& store) : store_(store) {
        {
            std::lock_guard lock(store_.idleMutex_);
            if (!store_.idle_.empty()) {
                connection_ = std::move(store_.idle_.back());
                store_.idle_.pop_back();
            }
        }
        if (!connection_)
            connection_ = std::make_unique<PgConnection>(store_.connection_);
    }
    ~Lease() {
        if (!connection_->Usable())
            return;
        std::lock_guard lock(store_.idleMutex_);
        if (store_.idle_.size() < store_.options_.maxIdleConnections)
            store_.idle_.push_back(std::move(connection_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    PgConnection& operator*() { return *connection_; }
    PgConnection* operator->() { return connection_.get(); }

private:
    PgStore& store_;
    std::unique_ptr<PgConnection> connection_;
};

} // namespace vorel
