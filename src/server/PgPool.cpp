/*
 * Keeps a bounded set of PostgreSQL connections for one process, lent out by Take and returned by
 * Give under one mutex. open_ counts every connection opened and not yet closed, whether idle or
 * lent. Take reuses the most recently returned idle one. Otherwise it opens a new one outside the
 * lock while under the limit, or waits on changed_ for a Give or the deadline. Connections to
 * close are gathered in a local vector, so they are destroyed only after the lock is let go.
 * SizeFrom may later lower the limit once the server's slots are known.
 */
#include "server/PgPool.h"

#include "server/PgConnection.h"
#include "server/ServerStore.h"

#include <algorithm>

namespace vorel {
namespace {

// While the server refuses new connections, how often to ask again.
constexpr auto kRetry = std::chrono::milliseconds(100);

std::string Ms(std::chrono::milliseconds ms) {
    return std::to_string(ms.count());
}

} // namespace

// limit_ starts at maxConnections but never below two; SizeFrom may set it again later.
PgPool::PgPool(std::string connection, Settings settings)
    : connection_(std::move(connection)), settings_(settings),
      limit_(std::max<size_t>(2, settings.maxConnections)) {}

PgPool::~PgPool() = default;

// Bare integers, which these PostgreSQL settings read as milliseconds; the defaults give
// statement_timeout = 5000, lock_timeout = 2000 and idle_session_timeout = 60000.
std::string PgPool::SessionSql() const {
    // The server closes a connection left idle for twice the pool's time,
    // should this process go quiet and never look at its idle ones again.
    return "SET statement_timeout = " + Ms(settings_.statementTimeout) +
           "; SET lock_timeout = " + Ms(settings_.lockTimeout) +
           "; SET idle_session_timeout = " + Ms(settings_.idleTimeout * 2);
}

// Runs without the pool's lock held; an exception from opening or from the SET reaches Take, which
// gives back the reserved slot.
std::unique_ptr<PgConnection> PgPool::Connect() const {
    auto c = std::make_unique<PgConnection>(connection_);
    c->Exec(SessionSql().c_str());
    return c;
}

// Give appends and Take takes from the back, so idle_ runs from oldest to newest and the loop can
// stop at the first one still fresh. An idleTimeout of zero keeps idle connections indefinitely.
// The caller holds mutex_.
void PgPool::DropStale(std::vector<std::unique_ptr<PgConnection>>& closing) {
    const auto now = Clock::now();
    while (!idle_.empty() && settings_.idleTimeout.count() > 0 &&
           now - idle_.front().since > settings_.idleTimeout) {
        closing.push_back(std::move(idle_.front().connection));
        idle_.erase(idle_.begin());
        --open_;
    }
}

std::unique_ptr<PgConnection> PgPool::Take(bool atOnce) {
    // Closed after the lock is let go (declared before it).
    std::vector<std::unique_ptr<PgConnection>> closing;
    // With atOnce the deadline is now, so the first refusal or full pool throws instead of
    // waiting.
    const auto deadline = Clock::now() + (atOnce ? Clock::duration() : settings_.connectionWait);
    std::string refused;
    std::unique_lock lock(mutex_);
    for (;;) {
        DropStale(closing);
        if (!idle_.empty()) {
            // The most recently used first, so that the others age and go.
            auto c = std::move(idle_.back().connection);
            idle_.pop_back();
            // One the server ended while idle is closed and uncounted, and the loop looks again.
            if (c->StillUp())
                return c;
            closing.push_back(std::move(c));
            --open_;
            continue;
        }
        if (open_ < limit_) {
            // The slot is reserved before unlocking, so other Takes cannot pass the limit while
            // this one connects.
            ++open_;
            lock.unlock();
            std::unique_ptr<PgConnection> c;
            try {
                c = Connect();
            } catch (const ServerStore::Busy& e) {
                refused = e.what();
            } catch (...) {
                lock.lock();
                --open_;
                changed_.notify_one();
                throw;
            }
            if (c)
                return c;
            lock.lock();
            --open_;
            // Wakes one waiter, which may take the slot just freed.
            changed_.notify_one();
            if (atOnce || Clock::now() >= deadline)
                throw ServerStore::Busy(refused);
            // Again shortly, or as soon as a connection is given back.
            changed_.wait_until(lock, std::min(deadline, Clock::now() + kRetry));
            continue;
        }
        if (atOnce || Clock::now() >= deadline)
            throw ServerStore::Busy(refused.empty() ? "No PostgreSQL connection free within " +
                                                          Ms(settings_.connectionWait) + " ms (" +
                                                          std::to_string(limit_) + " in use)"
                                                    : refused);
        changed_.wait_until(lock, deadline);
    }
}

void PgPool::Give(std::unique_ptr<PgConnection> connection) {
    std::vector<std::unique_ptr<PgConnection>> closing;
    std::lock_guard lock(mutex_);
    DropStale(closing);
    // After SizeFrom lowers limit_, connections beyond the new limit are closed on return instead
    // of kept; idle ones never exceed the smaller of maxIdle and limit_.
    if (connection->StillUp() && idle_.size() < std::min(settings_.maxIdle, limit_) &&
        open_ <= limit_) {
        idle_.push_back({std::move(connection), Clock::now()});
    } else {
        closing.push_back(std::move(connection));
        --open_;
    }
    changed_.notify_one();
}

size_t PgPool::Limit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

// Example: max_connections 100 with 3 reserved gives 97 slots; 2 listeners seen give seen 3; hint
// 2 gives expected 3; share is 97 / 3 = 32; a listening process takes 31, clamped to
// maxConnections 16. When share is no more than own, the limit falls back to 2.
void PgPool::SizeFrom(PgConnection& c, size_t processes, bool listening,
                      const std::function<void(const std::string&)>& log) {
    // Listening connections are one per serving process (PgRowCache), so they
    // count the processes already running on this server.
    const auto r = c.Run("pool_size", "SELECT current_setting('max_connections')::bigint - "
                                      "current_setting('superuser_reserved_connections')::bigint, "
                                      "(SELECT count(*) FROM pg_stat_activity "
                                      "WHERE application_name = 'vorel-row-listener')");
    const auto slots = static_cast<size_t>(std::max<int64_t>(0, r.Int(0, 0)));
    // One is added for this process on top of the listeners counted.
    const size_t seen = static_cast<size_t>(r.Int(0, 1)) + 1;
    const size_t hint = std::max<size_t>(1, processes);
    const size_t expected = std::max(hint, seen);
    const size_t own = listening ? 1 : 0;
    const size_t share = slots / expected;
    // Two at least: a catalog upload holds its lock on one while it writes
    // on another.
    const size_t limit = std::clamp<size_t>(share > own ? share - own : 2, 2,
                                            std::max<size_t>(2, settings_.maxConnections));
    {
        std::lock_guard lock(mutex_);
        limit_ = limit;
    }
    if (!log)
        return;
    log("PostgreSQL allows " + std::to_string(slots) + " connections; for " +
        std::to_string(expected) + " server process(es) (" + std::to_string(seen) +
        " running now) this one opens at most " + std::to_string(limit) +
        (listening ? " plus one that listens" : ""));
    if (seen > hint)
        log("Warning: " + std::to_string(seen) +
            " server processes use this PostgreSQL server, more than --processes " +
            std::to_string(hint) + " allows for: together they may want more than its " +
            std::to_string(slots) + " connections, and requests are then answered busy. " +
            "Start every process with --processes " + std::to_string(seen) +
            " or more, or raise max_connections");
    // Warns when the share cannot hold two pooled connections plus this process's listener.
    if (share < own + 2)
        log("Warning: PostgreSQL's max_connections leaves " + std::to_string(slots) +
            " connections for " + std::to_string(expected) +
            " server processes, fewer than they need; raise max_connections");
}

} // namespace vorel
