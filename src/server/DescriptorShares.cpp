/*
 * Reads and raises the process's soft limit of open descriptors. It also splits a limit among
 * fixed needs, one per HTTP thread, lingering sockets and connection places.
 */
#include "server/DescriptorShares.h"

#include <sys/resource.h>

#include <algorithm>

namespace vorel {

// Nothing changes when the limit cannot be read or the soft limit already equals the hard one. A
// failing setrlimit is ignored.
void DescriptorShares::RaiseLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

size_t DescriptorShares::Limit() {
    rlimit limit{};
    // An unlimited or unreadable limit counts as 2^20 descriptors.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1u << 20;
    return static_cast<size_t>(limit.rlim_cur);
}

// The spare places are an eighth of the connections, but never fewer than 16; 800 connections get
// 100.
size_t DescriptorShares::SpareFor(size_t connections) {
    return std::max<size_t>(16, connections / 8);
}

// Take limit 4096, 8 threads and large wants. Fixed is 32 + 64 + 8 = 104, so left is 3992 and
// lingering is 499. Places are (3992 − 499) / 2 = 1746, halved because a connection may hold two
// descriptors. Connections start at 1746 × 8 / 9 = 1552, and since 1552 + 194 fits in 1746, spare
// is 194.
DescriptorShares::Shares DescriptorShares::Divide(size_t limit, size_t threads,
                                                  size_t wantedConnections,
                                                  size_t wantedLingering) {
    // Each HTTP thread has a descriptor to be woken by.
    const size_t fixed = kFixed + kStoreReserve + threads;
    Shares shares;
    if (limit <= fixed)
        return shares;
    const size_t left = limit - fixed;
    shares.lingering = std::min(wantedLingering, left / 8);
    const size_t places = (left - shares.lingering) / 2;
    // Places are the connections and their spare ones together.
    size_t connections = std::min(wantedConnections, places * 8 / 9);
    while (connections > 0 && connections + SpareFor(connections) > places)
        --connections;
    shares.connections = connections;
    shares.spare = connections > 0 ? SpareFor(connections) : 0;
    return shares;
}

} // namespace vorel
