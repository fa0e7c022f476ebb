#pragma once

#include "server/PgConnection.h"
#include "server/PgStore.h"

#include <memory>

namespace vorel {

// A connection taken from the pool for one action, and given back (or
// closed, when it broke).
class PgStore::Lease {
public:
    explicit Lease(PgStore& store, bool atOnce = false)
        : pool_(*store.pool_), connection_(pool_.Take(atOnce)) {}
    ~Lease() { pool_.Give(std::move(connection_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    PgConnection& operator*() { return *connection_; }
    PgConnection* operator->() { return connection_.get(); }

private:
    PgPool& pool_;
    std::unique_ptr<PgConnection> connection_;
};

// A file kind as a statement's parameter.
inline PgConnection::Param KindParam(ServerStore::FileKind kind) {
    return PgConnection::Number(static_cast<int>(kind));
}

} // namespace vorel
