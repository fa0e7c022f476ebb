#pragma once

#include "server/ServerStore.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

struct pg_conn;

namespace vorel {

// What one server process remembers of sessions and file rows between
// requests, so that most requests need no round trip to the database.
//
// Triggers on the tables send the key of every changed or deleted row on a
// notification channel; a connection of this cache listens and forgets each
// row named. The process's own writes forget their rows at once; another
// process's change is forgotten when its notification arrives, normally
// within a millisecond of its commit. While the listening connection is down
// nothing is remembered, and whatever was is forgotten; so too when it looks
// up but its server process has stalled, which a heartbeat through the same
// notification queue shows within two seconds.
//
// A row read from the database is kept only if nothing was forgotten while it
// was being read (the ticket taken before the read), so a change that
// committed during the read can never be overwritten by the older row.
class PgRowCache {
public:
    struct Session {
        ServerStore::User user;
        int64_t seenMs = 0;
    };
    struct FileRow {
        int64_t generation = 0;
        int64_t size = 0;
    };
    using Ticket = uint64_t;

    // The schema part that sends the notifications (run with the schema).
    static const char* TriggerSql();

    PgRowCache(std::string connection, std::function<void(const std::string&)> log);
    ~PgRowCache();
    PgRowCache(const PgRowCache&) = delete;
    PgRowCache& operator=(const PgRowCache&) = delete;

    // True once the listening connection is up; waits up to the timeout.
    bool WaitUntilListening(std::chrono::milliseconds timeout);

    // Take before reading a row that is to be kept.
    Ticket Take() const;

    // The session when kept and used within a tenth of idleMs, so that its
    // time needs no refresh in the database and it cannot have expired.
    std::optional<ServerStore::User> FindSession(const std::string& accessHash, int64_t nowMs,
                                                 int64_t idleMs);
    void KeepSession(Ticket ticket, const std::string& accessHash, Session session);
    std::optional<FileRow> FindFile(int kind, int64_t id);
    void KeepFile(Ticket ticket, int kind, int64_t id, FileRow row);

    void ForgetSession(const std::string& accessHash);
    void ForgetUser(int64_t userId);
    void ForgetFile(int kind, int64_t id);

private:
    using Clock = std::chrono::steady_clock;
    template <typename T> struct Kept {
        T value;
        Clock::time_point since;
    };

    void Listen();
    // Why the connection was given up, or nothing when asked to stop.
    std::optional<std::string> ListenOn(pg_conn* connection, const std::string& beat);
    void Apply(std::string_view payload);
    void ForgetAll();
    void ForgetAllLocked();
    void SetListening(bool listening);
    bool Usable(Ticket ticket) const;
    bool Wait(std::chrono::milliseconds pause);

    const std::string connection_;
    const std::function<void(const std::string&)> log_;
    int wake_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool listening_ = false;
    bool stopping_ = false;
    Ticket forgotten_ = 1;
    std::unordered_map<std::string, Kept<Session>> sessions_;
    std::map<std::pair<int, int64_t>, Kept<FileRow>> files_;
    std::thread listener_;
};

} // namespace vorel
