/*
 * Keeps, for each key, a failure count and the time of the last failure, in a map guarded by one
 * mutex. Failed adds a failure, starting over after forgetAfterMs. WaitFor turns the count into a
 * wait measured from the last failure through Delay, and Succeeded drops the key. When the map is
 * full, a new key first prunes forgotten entries and then, if the map is still full, a quarter of
 * them.
 */
#include "server/LoginThrottle.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace vorel {

int64_t LoginThrottle::Delay(int64_t failures) const {
    // Example with the defaults: 5 failures give over 0 and 1000 ms, 6 give 2000 ms, and 15 double
    // past the cap to 1024000, which is returned as 900000 ms.
    const int64_t over = failures - settings_.freeFailures;
    if (over < 0)
        return 0;
    int64_t delay = settings_.firstDelayMs;
    for (int64_t i = 0; i < over && delay < settings_.maxDelayMs; ++i)
        delay *= 2;
    return std::min(delay, settings_.maxDelayMs);
}

int64_t LoginThrottle::WaitFor(std::string_view key, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(std::string(key));
    // An unknown key, or one whose last failure is older than forgetAfterMs, may try at once.
    if (it == entries_.end() || nowMs - it->second.lastMs > settings_.forgetAfterMs)
        return 0;
    const int64_t until = it->second.lastMs + Delay(it->second.failures);
    return std::max<int64_t>(0, until - nowMs);
}

void LoginThrottle::Failed(std::string_view key, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= settings_.maxEntries && !entries_.contains(std::string(key)))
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
    if (entries_.size() < settings_.maxEntries)
        return;
    // Under a flood of new keys the oldest quarter goes, keys that are still
    // held back last: a flood of single failures must not erase the lockout
    // of a name under attack.
    struct Age {
        bool holding;
        int64_t lastMs;
        const std::string* key;
    };
    std::vector<Age> ages;
    ages.reserve(entries_.size());
    for (const auto& [key, entry] : entries_)
        ages.push_back({entry.lastMs + Delay(entry.failures) > nowMs, entry.lastMs, &key});
    // At least one entry goes, so even a very small maxEntries makes room for the new key.
    const size_t evicted = std::max<size_t>(1, entries_.size() / 4);
    // Partitions by (holding, lastMs), so the first evicted entries are keys no longer held back,
    // oldest first, and held keys only after all of those.
    std::nth_element(ages.begin(), ages.begin() + static_cast<std::ptrdiff_t>(evicted - 1),
                     ages.end(), [](const Age& a, const Age& b) {
                         return std::tie(a.holding, a.lastMs) < std::tie(b.holding, b.lastMs);
                     });
    // Keys are copied out before erasing, since each Age points at a key stored inside the map.
    std::vector<std::string> keys;
    keys.reserve(evicted);
    for (size_t i = 0; i < evicted; ++i)
        keys.push_back(*ages[i].key);
    for (const auto& key : keys)
        entries_.erase(key);
}

} // namespace vorel
