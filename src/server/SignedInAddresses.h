#pragma once

#include "server/ServerStore.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vorel {

// Addresses that a logged-in learner used lately: large request bodies
// (uploads) are read only from them, so that nobody without an account
// makes the server keep more than a form's worth of his bytes. The upload
// itself names its session only at its end, after the file. Kept in the
// store, so that every server process on it knows them; each process
// writes an address again only when its mark has aged by a tenth.
class SignedInAddresses {
public:
    SignedInAddresses(ServerStore& store, int64_t keepMs);

    // A request from address proved a session (or made one).
    void Note(const std::string& address, int64_t nowMs);
    // Whether a session was proved from address within keepMs.
    bool Knows(const std::string& address, int64_t nowMs);

private:
    static constexpr size_t kMaxRemembered = 100'000;

    ServerStore& store_;
    const int64_t keepMs_;
    std::mutex mutex_;
    std::unordered_map<std::string, int64_t> marks_; // the latest mark known
    int64_t lastPurgeMs_ = 0;
};

} // namespace vorel
