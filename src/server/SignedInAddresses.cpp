#include "server/SignedInAddresses.h"

#include <exception>
#include <iterator>

namespace vorel {

namespace {
constexpr std::string_view kScope = "signed-in";
}

SignedInAddresses::SignedInAddresses(ServerStore& store, int64_t keepMs)
    : store_(store), keepMs_(keepMs) {}

void SignedInAddresses::Note(const std::string& address, int64_t nowMs) {
    bool purge = false;
    {
        std::lock_guard lock(mutex_);
        const auto mark = marks_.find(address);
        if (mark != marks_.end() && nowMs - mark->second < keepMs_ / 10 && nowMs >= mark->second)
            return;
        if (marks_.size() >= kMaxRemembered)
            marks_.clear();
        marks_[address] = nowMs;
        purge = nowMs - lastPurgeMs_ > keepMs_ / 10 || nowMs < lastPurgeMs_;
        if (purge) {
            lastPurgeMs_ = nowMs;
            std::erase_if(marks_,
                          [&](const auto& entry) { return entry.second < nowMs - keepMs_; });
        }
    }
    // A mark that finds no room (a full disk) is only a convenience lost:
    // the learner is told to log in again when he uploads.
    try {
        store_.AddStrike(kScope, address, nowMs, nowMs - keepMs_);
        if (purge)
            store_.DropStrikes(kScope, nowMs - keepMs_, {});
    } catch (const std::exception&) {
    }
}

bool SignedInAddresses::Knows(const std::string& address, int64_t nowMs) {
    {
        std::lock_guard lock(mutex_);
        const auto mark = marks_.find(address);
        if (mark != marks_.end() && mark->second >= nowMs - keepMs_)
            return true;
    }
    std::optional<ServerStore::Strikes> stored;
    try {
        stored = store_.FindStrikes(kScope, address);
    } catch (const std::exception&) {
        // The store cannot say: the disk budget still bounds the body.
        return true;
    }
    if (!stored || stored->LastMs < nowMs - keepMs_)
        return false;
    std::lock_guard lock(mutex_);
    if (marks_.size() < kMaxRemembered)
        marks_[address] = stored->LastMs;
    return true;
}

} // namespace vorel
