#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vorel {

// How many password hashes one key (an account or an address) may ask for:
// a burst, then a steady rate. Every hashing request counts, successes as
// much as failures, since each costs the same processor time and memory.
// Kept in this process: it bounds the work one server process does.
class HashBudget {
public:
    struct Settings {
        double burst = 10;
        double perMinute = 10;
        // Keys remembered at most; a key whose budget is whole again is
        // the same as a new one and goes first.
        size_t maxKeys = 100000;
    };

    explicit HashBudget(Settings settings) : settings_(settings) {}

    // Whether key has a hash left at nowMs.
    bool Allows(const std::string& key, int64_t nowMs);
    // Spends one of key's hashes; false, spending nothing, when none is left.
    bool Take(const std::string& key, int64_t nowMs);
    // Returns a hash taken and not spent after all.
    void GiveBack(const std::string& key, int64_t nowMs);

private:
    struct Entry {
        double left = 0;
        int64_t atMs = 0;
    };
    double Left(const Entry& entry, int64_t nowMs) const;
    void Prune(int64_t nowMs);

    Settings settings_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace vorel
