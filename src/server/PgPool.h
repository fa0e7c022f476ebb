#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorel {

class PgConnection;

// One process's connections to PostgreSQL. At most a limit are open at
// once (in use or idle), sized from the server's max_connections so that
// several processes on one database leave each other room; a request that
// finds none free, or a server that refuses new ones (starting, stopping, out
// of slots), waits a bounded time and then gets ServerStore::Busy. Idle
// connections are closed after a while, so a pool that grew in a burst gives
// its slots back. Every connection has a statement and a lock timeout, so a
// request never waits out a long lock.
class PgPool {
public:
    struct Settings {
        // Open at once; SizeFrom lowers it to this process's share.
        size_t maxConnections = 16;
        size_t maxIdle = 8;
        std::chrono::milliseconds connectionWait{5000};
        std::chrono::milliseconds idleTimeout{30'000};
        std::chrono::milliseconds statementTimeout{5000};
        std::chrono::milliseconds lockTimeout{2000};
    };

    PgPool(std::string connection, Settings settings);
    ~PgPool();
    PgPool(const PgPool&) = delete;
    PgPool& operator=(const PgPool&) = delete;

    // A connection for one action; raises Busy when none comes within the
    // wait (none at all for at once: the first, at start, says why at once).
    std::unique_ptr<PgConnection> Take(bool atOnce = false);
    // Given back after the action; a broken one is closed.
    void Give(std::unique_ptr<PgConnection> connection);

    // Lowers the limit to this process's share of the server's slots:
    // processes is the number of server processes expected on it (hinted,
    // or more when more are seen listening now), listening whether this one
    // also keeps a connection that listens for changes. Says what it chose,
    // and warns when the processes seen are more than the hint allowed for.
    void SizeFrom(PgConnection& c, size_t processes, bool listening,
                  const std::function<void(const std::string&)>& log);
    size_t Limit() const;

    // The settings every pooled connection gets once it is open.
    std::string SessionSql() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Idle {
        std::unique_ptr<PgConnection> connection;
        Clock::time_point since;
    };

    // Moves idle connections past their time to closing.
    void DropStale(std::vector<std::unique_ptr<PgConnection>>& closing);
    std::unique_ptr<PgConnection> Connect() const;

    const std::string connection_;
    const Settings settings_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Idle> idle_;
    size_t open_ = 0;
    size_t limit_;
};

} // namespace vorel
