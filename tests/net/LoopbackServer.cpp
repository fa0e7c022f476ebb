/*
 * Implements the scripted loopback HTTP server. The constructor listens on a kernel-chosen
 * loopback port and starts an accept thread. Each accepted socket gets its own worker thread
 * running Serve, which splits the byte stream into requests by head and Content-Length, records
 * each request under mutex_ and answers it with NextReply. Every wait is a poll of kPollMillis, so
 * the threads notice stopping_ quickly. The destructor sets stopping_ and joins all threads before
 * it closes the listener and frees the TLS context.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace vorel::test {

namespace {
constexpr int kPollMillis = 50;
} // namespace

struct LoopbackServer::Connection {
    int socket = -1;
    SSL* tls = nullptr;
    // Shared with the server so that a blocked Receive notices shutdown.
    const std::atomic<bool>& stopping;

    // Waits for bytes; returns 0 on close, error or shutdown.
    long Receive(char* buffer, size_t size) {
        while (!stopping) {
            // TLS may already hold decrypted bytes that a poll on the socket would not show, so
            // the poll is skipped while any are pending.
            if (tls == nullptr || SSL_pending(tls) == 0) {
                pollfd fd{socket, POLLIN, 0};
                const int ready = poll(&fd, 1, kPollMillis);
                if (ready < 0)
                    return 0;
                if (ready == 0)
                    continue;
            }
            const long n = tls ? SSL_read(tls, buffer, static_cast<int>(size))
                               : ::recv(socket, buffer, size, 0);
            return n > 0 ? n : 0;
        }
        return 0;
    }
    bool Send(const char* data, size_t size) {
        while (size > 0) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
            // Partial writes are continued until everything is sent.
            const long n = tls ? SSL_write(tls, data, static_cast<int>(size))
                               : ::send(socket, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
};

LoopbackServer::LoopbackServer(const std::string& certificateFile, const std::string& keyFile) {
    // An empty certificate path means plain HTTP, and a failure to load the certificate or key
    // throws.
    if (!certificateFile.empty()) {
        tls_ = SSL_CTX_new(TLS_server_method());
        if (tls_ == nullptr ||
            SSL_CTX_use_certificate_chain_file(tls_, certificateFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("cannot load the test certificate");
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from the zero-initialised address, so the kernel picks a free port, which
    // is read back below.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
        throw std::runtime_error("cannot listen on loopback");
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, after port_ and tls_ are final, because the threads read them.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    stopping_ = true;
    // The acceptor is joined before workers_ is walked, because the acceptor is the only thread
    // that appends to workers_.
    acceptor_.join();
    for (std::thread& worker : workers_)
        worker.join();
    ::close(listener_);
    if (tls_ != nullptr)
        SSL_CTX_free(tls_);
}

std::string LoopbackServer::Root() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

void LoopbackServer::Script(Reply reply) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(reply));
}

void LoopbackServer::SetDefaultReply(Reply reply) {
    std::lock_guard lock(mutex_);
    default_ = std::move(reply);
    hasDefault_ = true;
}

std::vector<std::string> LoopbackServer::Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LoopbackServer::NextReply(Reply& reply) {
    std::lock_guard lock(mutex_);
    // Scripted replies are used first, in order, and then a copy of the default. Without a default
    // this returns false and Serve closes the connection.
    if (!script_.empty()) {
        reply = std::move(script_.front());
        script_.pop_front();
        return true;
    }
    reply = default_;
    return hasDefault_;
}

std::string LoopbackServer::Ok(const std::string& body, bool withLength) {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    // Without a length, the client can find the end of the body only when the connection closes.
    if (withLength)
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    else
        head += "Connection: close\r\n";
    return head + "\r\n" + body;
}

std::string LoopbackServer::HeadOf(const std::string& request) {
    const size_t end = request.find("\r\n\r\n");
    // The head includes the blank line, and a request without one is treated as all head.
    return end == std::string::npos ? request : request.substr(0, end + 4);
}

std::string LoopbackServer::BodyOf(const std::string& request) {
    const size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

void LoopbackServer::AcceptLoop() {
    while (!stopping_) {
        pollfd fd{listener_, POLLIN, 0};
        if (poll(&fd, 1, kPollMillis) <= 0)
            continue;
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        ++connections_;
        workers_.emplace_back([this, socket] { Serve(socket); });
    }
}

void LoopbackServer::Serve(int socket) {
    Connection connection{socket, nullptr, stopping_};
    if (tls_ != nullptr) {
        connection.tls = SSL_new(tls_);
        SSL_set_fd(connection.tls, socket);
        if (SSL_accept(connection.tls) != 1) {
            SSL_free(connection.tls);
            ::close(socket);
            return;
        }
    }
    std::string pending;
    char buffer[65536];
    bool open = true;
    while (open && !stopping_) {
        // One request: the head up to the empty line, then Content-Length bytes.
        size_t headEnd;
        while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
            const long n = connection.Receive(buffer, sizeof buffer);
            if (n == 0) {
                open = false;
                break;
            }
            pending.append(buffer, static_cast<size_t>(n));
        }
        if (!open)
            break;
        size_t bodyLength = 0;
        const std::string head = pending.substr(0, headEnd);
        // Only this exact spelling is found. 18 is the length of "\r\nContent-Length: ", and stoul
        // stops at the following CR.
        const size_t field = head.find("\r\nContent-Length: ");
        if (field != std::string::npos)
            bodyLength = std::stoul(head.substr(field + 18));
        // pending may already hold bytes of the next request, so only this request's bytes are
        // erased below.
        while (pending.size() < headEnd + 4 + bodyLength) {
            const long n = connection.Receive(buffer, sizeof buffer);
            if (n == 0) {
                open = false;
                break;
            }
            pending.append(buffer, static_cast<size_t>(n));
        }
        const std::string request = pending.substr(0, headEnd + 4 + bodyLength);
        pending.erase(0, request.size());
        {
            std::lock_guard lock(mutex_);
            // A request cut short by a close is still recorded before the loop ends.
            requests_.push_back(request);
        }
        Reply reply;
        if (!open || !NextReply(reply))
            break;
        if (reply.ending == Ending::Reset) {
            // A zero linger time makes the close below send RST instead of FIN.
            const linger abort{1, 0};
            setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            break;
        }
        std::string_view bytes = reply.bytes;
        if (reply.ending == Ending::CutAfter || reply.ending == Ending::Stall)
            bytes = bytes.substr(0, reply.cutAfter);
        // A pieceSize of 0 sends everything in one piece. Otherwise a pause comes before each
        // later piece.
        const size_t piece = reply.pieceSize == 0 ? bytes.size() : reply.pieceSize;
        for (size_t at = 0; at < bytes.size() && open && !stopping_; at += piece) {
            if (at > 0)
                std::this_thread::sleep_for(reply.piecePause);
            open = connection.Send(bytes.data() + at, std::min(piece, bytes.size() - at));
        }
        // Stall keeps the socket open and discards input until the client closes or the server
        // stops.
        if (reply.ending == Ending::Stall) {
            while (connection.Receive(buffer, sizeof buffer) > 0) {
            }
            break;
        }
        // Only KeepOpen serves another request on this connection.
        if (reply.ending != Ending::KeepOpen)
            break;
    }
    if (connection.tls != nullptr) {
        SSL_shutdown(connection.tls);
        SSL_free(connection.tls);
    }
    ::close(socket);
}

} // namespace vorel::test
