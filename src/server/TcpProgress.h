#pragma once

#include <cstdint>
#include <optional>

namespace vorel {

// How far the peer of a TCP socket has taken what was sent to it.
class TcpProgress {
public:
    struct Sent {
        uint64_t acknowledged = 0; // bytes the peer has acknowledged, ever
        uint64_t waiting = 0;      // bytes in the send queue, not acknowledged yet
    };
    static std::optional<Sent> Of(int fd);
};

} // namespace vorel
