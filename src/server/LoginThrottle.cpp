#include "server/LoginThrottle.h"

#include <algorithm>

namespace vorel {

int64_t LoginThrottle::Delay(int failures) const {
    const int over = failures - settings_.freeFailures;
    if (over < 0)
        return 0;
    int64_t delay = settings_.firstDelayMs;
    for (int i = 0; i < over && delay < settings_.maxDelayMs; ++i)
        delay *= 2;
    return std::min(delay, settings_.maxDelayMs);
}

int64_t LoginThrottle::WaitFor(std::string_view key, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(std::string(key));
    if (it == entries_.end() || nowMs - it->second.lastMs > settings_.forgetAfterMs)
        return 0;
    const int64_t until = it->second.lastMs + Delay(it->second.failures);
    return std::max<int64_t>(0, until - nowMs);
}

void LoginThrottle::Failed(std::string_view key, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= kMaxEntries)
        Prune(nowMs);
    Entry& entry = entries_[std::string(key)];
    // Failures long ago no longer count.
    if (nowMs - entry.lastMs > settings_.forgetAfterMs)
        entry.failures = 0;
    ++entry.failures;
    entry.lastMs = nowMs;
}

void LoginThrottle::Succeeded(std::string_view key) {
    std::lock_guard lock(mutex_);
    entries_.erase(std::string(key));
}

void LoginThrottle::Prune(int64_t nowMs) {
    std::erase_if(entries_, [&](const auto& item) {
        return nowMs - item.second.lastMs > settings_.forgetAfterMs;
    });
    // Under a flood of distinct keys forget the oldest half rather than grow.
    if (entries_.size() >= kMaxEntries)
        entries_.clear();
}

} // namespace vorel
