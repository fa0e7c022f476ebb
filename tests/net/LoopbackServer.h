#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using SSL_CTX = struct ssl_ctx_st;

namespace vorel::test {

// A tiny HTTP server on 127.0.0.1 for tests and benchmarks. It records the
// raw bytes of every request and answers each with the next scripted reply
// (or the default reply when the script is empty). Raw sockets give full
// control over broken replies. With a certificate and key it speaks TLS.
class LoopbackServer {
public:
    enum class Ending {
        KeepOpen, // leave the connection open for the next request
        Close,    // close after the reply
        Reset,    // abort the connection (RST) instead of replying
        CutAfter, // send only the first cutAfter bytes of the reply, then close
        Stall,    // send only the first cutAfter bytes and then nothing more
    };
    struct Reply {
        std::string bytes;
        Ending ending = Ending::KeepOpen;
        size_t cutAfter = 0;
        // Sent in pieces of this size with a pause between them (0: all at
        // once).
        size_t pieceSize = 0;
        std::chrono::milliseconds piecePause{20};
    };

    // certificate/key: PEM files; empty for plain HTTP.
    explicit LoopbackServer(const std::string& certificateFile = {},
                            const std::string& keyFile = {});
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t Port() const { return port_; }
    std::string Root() const; // "http://127.0.0.1:port/" or https

    void Script(Reply reply);
    void SetDefaultReply(Reply reply);
    std::vector<std::string> Requests();
    int Connections() const { return connections_; }

    // A complete 200 response around body, with or without Content-Length.
    static std::string Ok(const std::string& body, bool withLength = true);
    // The body of a recorded request.
    static std::string BodyOf(const std::string& request);
    static std::string HeadOf(const std::string& request);

private:
    struct Connection;
    void AcceptLoop();
    void Serve(int socket);
    bool NextReply(Reply& reply);

    int listener_ = -1;
    uint16_t port_ = 0;
    SSL_CTX* tls_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::mutex mutex_;
    std::deque<Reply> script_;
    bool hasDefault_ = false;
    Reply default_;
    std::vector<std::string> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

} // namespace vorel::test
