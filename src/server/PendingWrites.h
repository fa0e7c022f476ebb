#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vorel {

// What the store keeps in memory until its next batch write: forum views,
// the refreshed times of sessions, and sessions that found no room on the
// disk. Reading a thread or using a session then writes nothing, and a full
// disk stops neither. Safe to use from many threads at once.
class PendingWrites {
public:
    struct Session {
        int64_t userId = 0;
        int64_t seenMs = 0;
        int64_t provenMs = 0; // when its password was given
    };
    // A copy of everything pending, for one batch write.
    struct Batch {
        std::map<int64_t, int64_t> views;        // topic -> views to add
        std::map<std::string, int64_t> seen;     // session -> time used
        std::map<std::string, Session> sessions; // sessions not on the disk yet
        bool Empty() const { return views.empty() && seen.empty() && sessions.empty(); }
    };

    explicit PendingWrites(size_t maxSessions) : maxSessions_(maxSessions) {}

    void CountView(int64_t topicId);
    int64_t ViewsOf(int64_t topicId) const;

    void NoteUse(const std::string& accessHash, int64_t nowMs);
    // The last use not yet written, or 0.
    int64_t LastUse(const std::string& accessHash) const;

    // False when as many sessions are held as allowed.
    bool HoldSession(const std::string& accessHash, int64_t userId, int64_t nowMs);
    std::optional<Session> HeldSession(const std::string& accessHash) const;
    void DropUser(int64_t userId);
    void DropSessionsSeenBefore(int64_t ms);

    Batch Take() const;
    // The batch reached the disk: forgets what it held, keeps what came since.
    void Written(const Batch& batch);

private:
    mutable std::mutex mutex_;
    size_t maxSessions_;
    Batch pending_;
};

} // namespace vorel
