/*
 * Keeps a per-key token bucket that refills continuously: each entry stores the hashes left and
 * when that was last stored, and Left works out the current level from the time since, without
 * writing it back. Take spends one hash, GiveBack returns one and Allows only reads. All three
 * hold the same mutex. Take calls Prune only when a new key arrives while the map is full.
 */
#include "server/HashBudget.h"

#include <algorithm>
#include <vector>

namespace vorel {

double HashBudget::Left(const Entry& entry, int64_t nowMs) const {
    // The refill is proportional to the elapsed time: with perMinute 10 and 30,000 ms elapsed,
    // 30,000 × 10 / 60,000 = 5. The max with 0 keeps a clock that steps back from adding a
    // negative refill.
    const double refilled = static_cast<double>(std::max<int64_t>(0, nowMs - entry.atMs)) *
                            settings_.perMinute / 60'000;
    return std::min(settings_.burst, entry.left + refilled);
}

bool HashBudget::Allows(const std::string& key, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    // An unknown key counts as a full burst.
    return (it == entries_.end() ? settings_.burst : Left(it->second, nowMs)) >= 1;
}

bool HashBudget::Take(const std::string& key, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        // Prune erases at least one entry while the map is still full, so the insertion below
        // keeps the size at or under maxKeys.
        if (entries_.size() >= settings_.maxKeys)
            Prune(nowMs);
        it = entries_.emplace(key, Entry{settings_.burst, nowMs}).first;
    }
    Entry& entry = it->second;
    const double left = Left(entry, nowMs);
    if (left < 1)
        return false;
    // Storing the refilled level along with nowMs keeps the same interval from being counted
    // twice.
    entry.left = left - 1;
    entry.atMs = nowMs;
    return true;
}

void HashBudget::GiveBack(const std::string& key, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end())
        return;
    // An unknown or pruned key is ignored. The refund is capped at burst.
    it->second.left = std::min(settings_.burst, Left(it->second, nowMs) + 1);
    it->second.atMs = nowMs;
}

// Keys whose budget is whole again go first; under a flood of new keys, the
// fullest quarter of the rest, so that spent budgets are forgotten last.
void HashBudget::Prune(int64_t nowMs) {
    std::erase_if(entries_,
                  [&](const auto& item) { return Left(item.second, nowMs) >= settings_.burst; });
    if (entries_.size() < settings_.maxKeys)
        return;
    std::vector<std::pair<double, const std::string*>> fullest;
    fullest.reserve(entries_.size());
    for (const auto& [key, entry] : entries_)
        fullest.emplace_back(-Left(entry, nowMs), &key);
    const size_t evicted = std::max<size_t>(1, entries_.size() / 4);
    std::nth_element(fullest.begin(), fullest.begin() + static_cast<std::ptrdiff_t>(evicted - 1),
                     fullest.end());
    // The keys are copied out because the pointers in fullest point into the map and would dangle
    // as entries are erased.
    std::vector<std::string> keys;
    for (size_t i = 0; i < evicted; ++i)
        keys.push_back(*fullest[i].second);
    for (const auto& key : keys)
        entries_.erase(key);
}

} // namespace vorel
