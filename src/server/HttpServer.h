#pragma once

#include "server/ConnectionWatch.h"
#include "server/HashingPool.h"
#include "server/LingeringCloser.h"
#include "server/RequestHandler.h"
#include "server/SpillBudget.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct MHD_Daemon;
struct MHD_Connection;

namespace vorel {

// The HTTP side: libmicrohttpd with a pool of threads polling many
// connections each, so slow clients hold a connection but no thread. Only a
// POST to /Vorel/QuorinV7.php reaches the handler. Requests that hash
// passwords wait on a pool of their own while their connection is
// suspended, so the HTTP threads stay free for everything else; each
// waits its turn between the addresses and accounts that wait.
class HttpServer {
public:
    static constexpr const char* kScriptPath = "/Vorel/QuorinV7.php";

    struct Settings {
        std::string address = "127.0.0.1";
        uint16_t port = 8080; // 0: any free port
        unsigned threads = 8;
        unsigned maxConnections = 1000;
        unsigned maxPerAddress = 100;
        // At most 32 KiB, so that libmicrohttpd takes it from the allocator:
        // a larger pool is mapped and unmapped per connection, and mapping
        // waits on the process-wide map lock that hashing (64 MiB mapped
        // per hash) holds for long, which delays unrelated requests.
        size_t memoryPerConnection = 32u << 10;
        unsigned idleSeconds = 60;
        // Multipart bodies (uploads).
        size_t maxBodyBytes = 300u << 20;
        // Form posts: the longest forum text, percent-encoded, and the rest.
        size_t maxFormBytes = 512u << 10;
        // All request bodies held in memory at once; beyond it a request is
        // refused. Bodies above spillAboveBytes go to a temporary file.
        size_t maxBufferedBytes = 256u << 20;
        size_t spillAboveBytes = 256u << 10;
        std::filesystem::path spoolDirectory = std::filesystem::temp_directory_path();
        // Disk room for spilled bodies, reserved before a body is read.
        SpillBudget::Settings spill{};
        // Deadlines of a request: headers, then the body at a least rate
        // (measured over the last bodyGrace or so once bodyGrace has passed);
        // a reply must be taken at a least rate too.
        std::chrono::milliseconds headerTime{10'000};
        std::chrono::milliseconds bodyGrace{30'000};
        size_t minBodyRate = 2048;
        std::chrono::milliseconds replyGrace{10'000};
        size_t minReplyRate = 2048;
        // Connection places and lingering sockets are cut to what the
        // process's descriptor limit allows (DescriptorShares).
        bool fitDescriptors = true;
        // On stop, requests in progress get this long to be answered.
        std::chrono::milliseconds stopGrace{5'000};
        HashingPool::Settings hashing{};
        // A connection closed while its request's body is still coming (it
        // was refused before the body was read) is drained this long and
        // this far, so that the client can read the refusal.
        LingeringCloser::Settings linger{};
        // Behind a reverse proxy: take the client's address from the last
        // entry of X-Forwarded-For (only the proxy can be trusted to set it),
        // and limit connections per address no more, since all come from
        // the proxy.
        bool trustForwardedFor = false;
        std::string tlsCertificatePem; // both set: HTTPS
        std::string tlsKeyPem;
        // One line per request; never a secret.
        std::function<void(const std::string&)> log;
    };

    // For a server process, before it serves: glibc's allocator keeps
    // freed memory for reuse (within bounds) instead of mapping and
    // unmapping it per request, for the same reason as memoryPerConnection.
    static void KeepAllocatorMemory();

    HttpServer(RequestHandler& handler, Settings settings);
    // Stops as Stop() does.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    uint16_t Port() const { return port_; }

    // Stops accepting, closes idle connections at once, answers the
    // requests in progress within the stop grace, then closes the rest.
    void Stop();

    // Memory held by request bodies now.
    size_t BufferedBytes() const { return buffered_; }
    // Disk room held by spilled request bodies now.
    uint64_t SpilledBytes() const { return spill_->Reserved(); }
    // Connections served at once, after fitting the descriptor limit.
    unsigned MaxConnections() const { return settings_.maxConnections; }
    // Requests waiting for their turn to hash.
    size_t HashingQueued() const { return pool_->Queued(); }

    // One request in progress on a connection.
    struct Exchange;

    // Entry points of the library's callbacks.
    int Answer(MHD_Connection* connection, const char* url, const char* method,
               const char* uploadData, size_t* uploadSize, void** context);
    void Forget(Exchange* exchange);
    void ConnectionOpened(MHD_Connection* connection, void** socketContext);
    void ConnectionClosed(MHD_Connection* connection, void* socketContext);

private:
    int Begin(MHD_Connection* connection, const char* url, const char* method, void** context);
    bool Receive(Exchange& exchange, const char* data, size_t size);
    int Finish(MHD_Connection* connection, Exchange& exchange);
    int Reply(MHD_Connection* connection, Exchange& exchange, unsigned status,
              RequestHandler::Response response);
    void DropBody(Exchange& exchange);
    void Linger(MHD_Connection* connection);
    void Count(Exchange& exchange);
    bool RoomOnDisk(Exchange& exchange, size_t bodyBytes);
    void FitDescriptors();

    RequestHandler& handler_;
    Settings settings_;
    std::unique_ptr<ConnectionWatch> watch_;
    std::unique_ptr<HashingPool> pool_;
    std::unique_ptr<LingeringCloser> closer_;
    std::unique_ptr<SpillBudget> spill_;
    MHD_Daemon* daemon_ = nullptr;
    std::atomic<size_t> buffered_{0};
    std::atomic<int> exchanges_{0};
    std::atomic<bool> stopping_{false};
    uint16_t port_ = 0;
};

} // namespace vorel
