#pragma once

#include <cstdint>
#include <string>

namespace vorel::test {

// A loopback port of this test's own that refuses every connection: bound,
// never listening, held until destruction. A client pointed at it fails at
// once and never reaches a server of the build's default address.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    uint16_t Port() const { return port_; }
    // "http://127.0.0.1:PORT/"
    std::string Root() const;

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

} // namespace vorel::test
