#include "server/LingeringCloser.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

using namespace vorel;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Both ends of a loopback connection; the server end is handed to the
// closer, the client end stays with the test.
struct Connection {
    int server = -1;
    int client = -1;
    Connection() {
        const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listening, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listening, 1) != 0 ||
            ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ::close(listening);
            return;
        }
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            server = ::accept(listening, nullptr, nullptr);
        ::close(listening);
        // No read of the test waits for ever.
        timeval limit{5, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    ~Connection() {
        if (client >= 0)
            ::close(client);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends up to `bytes` from the client; how many went before an error.
    size_t ClientSends(size_t bytes) const {
        const std::string piece(64u << 10, 'x');
        size_t sent = 0;
        while (sent < bytes) {
            const ssize_t n =
                ::send(client, piece.data(), std::min(piece.size(), bytes - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        return sent;
    }

    // What the client reads up to the end; "<error>" for a reset or time-out.
    std::string ClientReads() const {
        std::string all;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::recv(client, buffer, sizeof buffer, 0)) > 0)
            all.append(buffer, static_cast<size_t>(n));
        return n == 0 ? all : "<error>";
    }
};

bool WaitUntilNoneLinger(LingeringCloser& closer) {
    const auto end = Clock::now() + 10s;
    while (closer.Lingering() > 0 && Clock::now() < end)
        std::this_thread::sleep_for(5ms);
    return closer.Lingering() == 0;
}

} // namespace

// The reply sent before the close reaches a client that goes on sending
// long after it, and the socket closes once the client is done.
TEST(LingeringCloserTest, AClientStillSendingGetsTheReplyAndAnOrderlyEnd) {
    LingeringCloser closer({10s, 64u << 20, 4});
    Connection c;
    ASSERT_GE(c.server, 0);
    // Unread data in the server's queue: a plain close would reset.
    ASSERT_EQ(c.ClientSends(64u << 10), 64u << 10);
    ASSERT_EQ(::send(c.server, "word", 4, MSG_NOSIGNAL), 4);
    closer.Close(c.server);
    EXPECT_EQ(c.ClientSends(16u << 20), 16u << 20);
    EXPECT_EQ(c.ClientReads(), "word");
    ::shutdown(c.client, SHUT_WR);
    EXPECT_TRUE(WaitUntilNoneLinger(closer));
}

// A client that neither sends nor closes holds the socket for the time
// bound only.
TEST(LingeringCloserTest, ASilentClientIsClosedAfterTheTimeBound) {
    const auto bound = 300ms;
    LingeringCloser closer({bound, 64u << 20, 4});
    Connection c;
    ASSERT_GE(c.server, 0);
    ASSERT_EQ(c.ClientSends(1000), 1000u);
    const auto handed = Clock::now();
    closer.Close(c.server);
    EXPECT_TRUE(WaitUntilNoneLinger(closer));
    EXPECT_GE(Clock::now() - handed, bound);
}

// A client that sends without end is cut off at the byte bound, long before
// the time bound.
TEST(LingeringCloserTest, AFloodIsCutOffAtTheByteBound) {
    LingeringCloser closer({60s, 1u << 20, 4});
    Connection c;
    ASSERT_GE(c.server, 0);
    closer.Close(c.server);
    EXPECT_LT(c.ClientSends(256u << 20), 256u << 20);
    EXPECT_TRUE(WaitUntilNoneLinger(closer));
}

// Beyond the socket bound a socket closes at once; on destruction every
// lingering socket closes. A closed socket resets what the client sends,
// a lingering one takes it.
TEST(LingeringCloserTest, SocketsBeyondTheBoundAndAtTheEndCloseAtOnce) {
    constexpr size_t kMore = 16u << 20; // more than any socket buffer takes
    auto closer = std::make_unique<LingeringCloser>(LingeringCloser::Settings{60s, 64u << 20, 1});
    Connection first, second;
    ASSERT_GE(first.server, 0);
    ASSERT_GE(second.server, 0);
    closer->Close(first.server);
    closer->Close(second.server);
    EXPECT_EQ(closer->Lingering(), 1u);
    EXPECT_LT(second.ClientSends(kMore), kMore);
    EXPECT_EQ(first.ClientSends(kMore), kMore);
    closer.reset();
    EXPECT_LT(first.ClientSends(kMore), kMore);
}
