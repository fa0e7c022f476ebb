#pragma once

#include "server/LoginThrottle.h"
#include "server/ServerStore.h"

#include <cstdint>
#include <string>

namespace vorel {

// LoginThrottle's rules with the counts kept in the store, so that every
// server process on one store holds back the same names and addresses. A
// failure the store has no room for (a full disk) is counted in this process
// instead, so that filling the disk does not open the door to guessing.
class StoredThrottle {
public:
    StoredThrottle(ServerStore& store, std::string scope, LoginThrottle::Settings settings);

    // Milliseconds the key still has to wait; 0 when it may try now.
    int64_t WaitFor(const std::string& key, int64_t nowMs);
    void Failed(const std::string& key, int64_t nowMs);
    void Succeeded(const std::string& key);

private:
    void Evict(const std::string& added, int64_t nowMs);

    ServerStore& store_;
    std::string scope_;
    LoginThrottle::Settings settings_;
    LoginThrottle held_;
};

} // namespace vorel
