#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorel {

// Slows repeated failures per key (a user name or an address): after
// freeFailures failures, each further attempt must wait a delay that doubles
// with every failure, up to maxDelayMs. A success clears the key.
class LoginThrottle {
public:
    struct Settings {
        int freeFailures = 5;
        int64_t firstDelayMs = 1000;
        int64_t maxDelayMs = 15 * 60 * 1000;
        // Failures this long ago are forgotten.
        int64_t forgetAfterMs = 60 * 60 * 1000;
        // Keys remembered at most; a flood of new keys evicts the oldest.
        size_t maxEntries = 100000;
    };

    explicit LoginThrottle(Settings settings) : settings_(settings) {}

    // Milliseconds the key still has to wait; 0 when it may try now.
    int64_t WaitFor(std::string_view key, int64_t nowMs);
    void Failed(std::string_view key, int64_t nowMs);
    void Succeeded(std::string_view key);
    // The wait after the last of that many failures.
    int64_t Delay(int64_t failures) const;

private:
    struct Entry {
        int failures = 0;
        int64_t lastMs = 0;
    };
    void Prune(int64_t nowMs);

    Settings settings_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace vorel
