#pragma once

#include <cstddef>

namespace vorel {

// How a server process shares out its descriptors. Every connection may
// hold two (its socket, and a spilled body or a file being sent); lingering
// sockets hold one each; the store keeps a reserve of its own (database
// files, connections, files it opens), so that a flood of connections never
// leaves a request without the descriptors its answer needs.
class DescriptorShares {
public:
    // Kept for the store, the HTTP library's own descriptors and the log.
    static constexpr size_t kStoreReserve = 64;
    static constexpr size_t kFixed = 32;

    // Raises the soft limit of open descriptors to the hard one.
    static void RaiseLimit();
    // The soft limit now.
    static size_t Limit();

    // Connection places (including those beyond the limit kept to tell a
    // newcomer that the server is busy) and lingering sockets for a
    // process of that limit, at most the wanted ones. Zero connections
    // when the limit is too small to serve at all.
    struct Shares {
        size_t connections = 0;
        size_t spare = 0;
        size_t lingering = 0;
    };
    static Shares Divide(size_t limit, size_t threads, size_t wantedConnections,
                         size_t wantedLingering);
    // The spare places beyond a connection limit.
    static size_t SpareFor(size_t connections);
};

} // namespace vorel
