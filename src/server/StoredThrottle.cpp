#include "server/StoredThrottle.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

namespace vorel {

StoredThrottle::StoredThrottle(ServerStore& store, std::string scope,
                               LoginThrottle::Settings settings)
    : store_(store), scope_(std::move(scope)), settings_(settings), held_(settings) {}

int64_t StoredThrottle::WaitFor(const std::string& key, int64_t nowMs) {
    int64_t wait = held_.WaitFor(key, nowMs);
    const auto strikes = store_.FindStrikes(scope_, key);
    if (strikes && nowMs - strikes->LastMs <= settings_.forgetAfterMs)
        wait = std::max(wait, strikes->LastMs + held_.Delay(strikes->Failures) - nowMs);
    return std::max<int64_t>(0, wait);
}

void StoredThrottle::Failed(const std::string& key, int64_t nowMs) {
    try {
        if (store_.AddStrike(scope_, key, nowMs, nowMs - settings_.forgetAfterMs) == 1)
            Evict(key, nowMs);
    } catch (const ServerStore::Full&) {
        held_.Failed(key, nowMs);
    }
}

void StoredThrottle::Succeeded(const std::string& key) {
    held_.Succeeded(key);
    try {
        store_.ClearStrikes(scope_, key);
    } catch (const ServerStore::Full&) {
        // The count stays until it is forgotten; a success changes no wait.
    }
}

void StoredThrottle::Evict(const std::string& added, int64_t nowMs) {
    // A key is new (or counted from one again): the table may have grown
    // past its bound. Failures long ago go first; under a flood of new keys
    // the oldest quarter goes, keys still held back last, so that a flood of
    // single failures cannot erase the lockout of a name under attack.
    if (store_.CountStrikes(scope_) <= static_cast<int64_t>(settings_.maxEntries))
        return;
    const int64_t forgetBefore = nowMs - settings_.forgetAfterMs;
    struct Age {
        bool holding;
        int64_t lastMs;
        std::string key;
    };
    std::vector<Age> ages;
    size_t kept = 0;
    for (auto& strikes : store_.AllStrikes(scope_)) {
        if (strikes.LastMs < forgetBefore)
            continue;
        ++kept;
        if (strikes.Key != added)
            ages.push_back({strikes.LastMs + held_.Delay(strikes.Failures) > nowMs, strikes.LastMs,
                            std::move(strikes.Key)});
    }
    std::vector<std::string> evicted;
    if (kept > settings_.maxEntries && !ages.empty()) {
        const size_t count = std::max<size_t>(1, ages.size() / 4);
        std::nth_element(ages.begin(), ages.begin() + static_cast<std::ptrdiff_t>(count - 1),
                         ages.end(), [](const Age& a, const Age& b) {
                             return std::tie(a.holding, a.lastMs) < std::tie(b.holding, b.lastMs);
                         });
        for (size_t i = 0; i < count; ++i)
            evicted.push_back(std::move(ages[i].key));
    }
    store_.DropStrikes(scope_, forgetBefore, evicted);
}

} // namespace vorel
