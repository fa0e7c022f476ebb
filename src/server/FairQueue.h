#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace vorel {

// A queue served turn by turn: between the addresses that have items
// waiting, and within an address between its accounts, each account's items
// in their order. However many items one account or one address puts in,
// any other gets the next turn but one. Each address and each account holds
// a bounded number of places, and the whole queue too.
template <typename T> class FairQueue {
public:
    struct Limits {
        size_t total = 512;
        size_t perAddress = 128;
        size_t perAccount = 8;
    };

    explicit FairQueue(Limits limits) : limits_(limits) {}

    // False when a bound is reached; the item is then not taken.
    bool Push(const std::string& address, const std::string& account, T item) {
        if (size_ >= limits_.total || limits_.perAddress == 0 || limits_.perAccount == 0)
            return false;
        const auto known = addresses_.find(address);
        if (known != addresses_.end()) {
            if (known->second.size >= limits_.perAddress)
                return false;
            const auto queue = known->second.accounts.find(account);
            if (queue != known->second.accounts.end() && queue->second.size() >= limits_.perAccount)
                return false;
        }
        Address& place = addresses_[address];
        if (place.size == 0)
            turns_.push_back(address);
        std::deque<T>& queue = place.accounts[account];
        if (queue.empty())
            place.turns.push_back(account);
        queue.push_back(std::move(item));
        ++place.size;
        ++size_;
        return true;
    }

    // The next item by turns; nullopt when empty.
    std::optional<T> Pop() {
        if (turns_.empty())
            return std::nullopt;
        const std::string address = std::move(turns_.front());
        turns_.pop_front();
        const auto place = addresses_.find(address);
        Address& waiting = place->second;
        std::string account = std::move(waiting.turns.front());
        waiting.turns.pop_front();
        const auto queue = waiting.accounts.find(account);
        T item = std::move(queue->second.front());
        queue->second.pop_front();
        --waiting.size;
        --size_;
        if (queue->second.empty())
            waiting.accounts.erase(queue);
        else
            waiting.turns.push_back(std::move(account));
        if (waiting.size == 0)
            addresses_.erase(place);
        else
            turns_.push_back(address);
        return item;
    }

    size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

private:
    struct Address {
        std::map<std::string, std::deque<T>> accounts;
        std::deque<std::string> turns; // accounts with items, next first
        size_t size = 0;
    };

    Limits limits_;
    std::map<std::string, Address> addresses_;
    std::deque<std::string> turns_; // addresses with items, next first
    size_t size_ = 0;
};

} // namespace vorel
