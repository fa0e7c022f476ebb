/*
 * Holds, under one mutex, the single Batch pending_. The store copies it with Take and, once that
 * copy is on disk, removes what it held with Written. Views add up per topic, a session's use
 * updates either its held entry or the seen map, and held sessions are capped at maxSessions_.
 * Anything recorded between Take and Written stays pending for the next batch.
 */
#include "server/PendingWrites.h"

#include <algorithm>

namespace vorel {

void PendingWrites::CountView(int64_t topicId) {
    std::lock_guard lock(mutex_);
    // operator[] starts an unseen topic at zero.
    ++pending_.views[topicId];
}

int64_t PendingWrites::ViewsOf(int64_t topicId) const {
    std::lock_guard lock(mutex_);
    const auto found = pending_.views.find(topicId);
    return found == pending_.views.end() ? 0 : found->second;
}

void PendingWrites::NoteUse(const std::string& accessHash, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    const auto held = pending_.sessions.find(accessHash);
    // A session not yet on disk carries its own time, so its use is recorded there instead of in
    // seen.
    if (held != pending_.sessions.end()) {
        // max keeps the later time when calls arrive out of order.
        held->second.seenMs = std::max(held->second.seenMs, nowMs);
        return;
    }
    int64_t& seen = pending_.seen[accessHash];
    seen = std::max(seen, nowMs);
}

int64_t PendingWrites::LastUse(const std::string& accessHash) const {
    std::lock_guard lock(mutex_);
    const auto found = pending_.seen.find(accessHash);
    return found == pending_.seen.end() ? 0 : found->second;
}

bool PendingWrites::HoldSession(const std::string& accessHash, int64_t userId, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    // Replacing a session already held is allowed even at the cap; only a new one is refused.
    if (pending_.sessions.size() >= maxSessions_ && !pending_.sessions.count(accessHash))
        return false;
    // seenMs and provenMs both start at the time the session is held.
    pending_.sessions[accessHash] = Session{userId, nowMs, nowMs};
    return true;
}

std::optional<PendingWrites::Session>
PendingWrites::HeldSession(const std::string& accessHash) const {
    std::lock_guard lock(mutex_);
    const auto found = pending_.sessions.find(accessHash);
    if (found == pending_.sessions.end())
        return std::nullopt;
    return found->second;
}

void PendingWrites::DropUser(int64_t userId) {
    std::lock_guard lock(mutex_);
    std::erase_if(pending_.sessions,
                  [&](const auto& held) { return held.second.userId == userId; });
}

void PendingWrites::DropSessionsSeenBefore(int64_t ms) {
    std::lock_guard lock(mutex_);
    std::erase_if(pending_.sessions, [&](const auto& held) { return held.second.seenMs < ms; });
    std::erase_if(pending_.seen, [&](const auto& used) { return used.second < ms; });
}

PendingWrites::Batch PendingWrites::Take() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

void PendingWrites::Written(const Batch& batch) {
    std::lock_guard lock(mutex_);
    for (const auto& [topic, views] : batch.views) {
        const auto now = pending_.views.find(topic);
        // Subtracting instead of erasing keeps views counted after Take; example: 3 taken and 5
        // pending now leave 2.
        if (now != pending_.views.end() && (now->second -= views) <= 0)
            pending_.views.erase(now);
    }
    for (const auto& [access, seen] : batch.seen) {
        const auto now = pending_.seen.find(access);
        // A use noted after Take has a later time than the batch's and stays.
        if (now != pending_.seen.end() && now->second <= seen)
            pending_.seen.erase(now);
    }
    // A held session used since goes on as a refreshed time of a stored one.
    for (const auto& [access, session] : batch.sessions) {
        const auto now = pending_.sessions.find(access);
        if (now == pending_.sessions.end())
            continue;
        if (now->second.seenMs > session.seenMs)
            pending_.seen[access] = std::max(pending_.seen[access], now->second.seenMs);
        pending_.sessions.erase(now);
    }
}

} // namespace vorel
