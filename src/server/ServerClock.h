#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vorel {

// The server's time source; tests replace it to step through expiry and
// throttling without waiting.
class ServerClock {
public:
    virtual ~ServerClock() = default;
    // Milliseconds since the epoch.
    virtual int64_t NowMs() const;
    // "yyyy-mm-dd hh:nn" in local time, as listed in the forum.
    std::string Stamp() const;
};

} // namespace vorel
