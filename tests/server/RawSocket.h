/*
 * Opens raw TCP connections to the server on loopback, optionally bound to a chosen local address,
 * so tests can write HTTP bytes the client library would never send and read back what arrives.
 * Socket connects in its constructor, Send writes every byte, Receive gathers bytes until a
 * deadline, a close, or a reply complete by its Content-Length, and ClosedWithin repeats Receive
 * until the peer closes. Head, CheckVersionRequest and WordOfHttp build a form POST and take the
 * failure word from a reply's body.
 */
#pragma once

// Raw HTTP on loopback for the server tests: requests the client library
// would never send, from a chosen local address.
#include "ServerTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <string_view>

namespace vorel::test {

// A raw loopback connection, closed with the object.
class Socket {
    using Clock = std::chrono::steady_clock;

public:
    // When from is given, the socket is bound to that address with port 0 (zeroed by the
    // initializer), so the kernel picks the local port and only the source address is chosen.
    explicit Socket(uint16_t port, const char* from = nullptr)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (from != nullptr) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // On a failed connect the descriptor is closed and fd_ becomes -1, which Connected reports
        // and the destructor skips.
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Copying is removed so that only one object ever closes the descriptor.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Connected() const { return fd_ >= 0; }
    // send may take fewer bytes than offered, so the loop drops what went out and sends the rest;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE, and any
    // error or zero-byte send gives false.
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    // Whatever arrives within the time, until the server closes or a whole
    // reply with its declared length is in.
    std::string Receive(std::chrono::milliseconds within) {
        std::string got;
        const auto end = Clock::now() + within;
        // Completeness is checked before every wait, so a reply that is already whole returns at
        // once instead of using the rest of the time.
        while (Clock::now() < end && !Complete(got)) {
            pollfd p{fd_, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            // A timeout or poll error ends the loop without marking the connection closed; the
            // remaining time is clamped at zero so a deadline just passed becomes a non-blocking
            // check.
            if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            // Zero means the server closed and an error is taken the same way; closed_ stays set
            // afterwards, which is what ClosedWithin waits for.
            if (n <= 0) {
                closed_ = true;
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // Whether the server closes the connection within the time.
    bool ClosedWithin(std::chrono::milliseconds within) {
        const auto end = Clock::now() + within;
        // Receive can return early on a complete reply, so this calls it again, discarding the
        // bytes, until closed_ is set or the time is up.
        while (!closed_ && Clock::now() < end)
            Receive(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
        return closed_;
    }

private:
    // Complete only with a blank line ending the head and a Content-Length matched without regard
    // to case; for a head ending at offset 40 and length 5 the reply needs 40 + 4 + 5 = 49 bytes.
    // Without Content-Length a reply is never complete, so Receive waits for a close or the
    // deadline.
    static bool Complete(const std::string& reply) {
        const size_t headEnd = reply.find("\r\n\r\n");
        if (headEnd == std::string::npos)
            return false;
        static const std::regex length("Content-Length: *([0-9]+)", std::regex::icase);
        std::smatch match;
        const std::string head = reply.substr(0, headEnd);
        return std::regex_search(head, match, length) &&
               reply.size() >= headEnd + 4 + std::stoul(match[1].str());
    }

    int fd_;
    bool closed_ = false;
};

// The returned head already ends with the blank line, so the body is appended directly; keepAlive
// false adds Connection: close.
inline std::string Head(const std::string& type, size_t length, bool keepAlive = true) {
    return "POST /Vorel/QuorinV7.php HTTP/1.1\r\nHost: x\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(length) + "\r\n" +
           (keepAlive ? "" : "Connection: close\r\n") + "\r\n";
}

inline const std::string kForm = "application/x-www-form-urlencoded";

inline std::string CheckVersionRequest() {
    const std::string body = "ActionName=CHECK_VERSION&ClientVersion=1";
    return Head(kForm, body.size()) + body;
}

// The failure word of a whole HTTP reply, "" for a success, "<...>" when
// there is no reply.
inline std::string WordOfHttp(const std::string& reply) {
    // Without the blank line no body can be found, so the marker is returned; otherwise the bytes
    // after the four-byte separator go to WordOf.
    const size_t headEnd = reply.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return "<no reply>";
    return WordOf(reply.substr(headEnd + 4));
}

} // namespace vorel::test
