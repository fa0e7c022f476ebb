#pragma once

#include "server/RequestHandler.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

struct MHD_Daemon;
struct MHD_Connection;

namespace vorel {

// The HTTP side: libmicrohttpd with a pool of threads polling many
// connections each, so slow clients hold a connection but no thread. Only a
// POST to /Vorel/QuorinV7.php reaches the handler.
class HttpServer {
public:
    static constexpr const char* kScriptPath = "/Vorel/QuorinV7.php";

    struct Settings {
        std::string address = "127.0.0.1";
        uint16_t port = 8080; // 0: any free port
        // More threads than parallel password hashes, so that a burst of
        // logins leaves threads for everything else.
        unsigned threads = 8;
        unsigned maxConnections = 1000;
        unsigned maxPerAddress = 100;
        size_t memoryPerConnection = 64u << 10;
        unsigned idleSeconds = 60;
        size_t maxBodyBytes = 300u << 20;
        // All request bodies held at once; beyond it a request is refused.
        size_t maxBufferedBytes = size_t{1} << 30;
        // Behind a reverse proxy: take the client's address from the last
        // entry of X-Forwarded-For (only the proxy can be trusted to set it).
        bool trustForwardedFor = false;
        std::string tlsCertificatePem; // both set: HTTPS
        std::string tlsKeyPem;
        // One line per request; never a secret.
        std::function<void(const std::string&)> log;
    };

    HttpServer(RequestHandler& handler, Settings settings);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    uint16_t Port() const { return port_; }

    // One request in progress on a connection.
    struct Exchange;

    // Entry point of the library's request callback.
    int Answer(MHD_Connection* connection, const char* url, const char* method,
               const char* uploadData, size_t* uploadSize, void** context);
    // The library's notice that a request is over.
    void Forget(Exchange* exchange);

private:
    int Reply(MHD_Connection* connection, Exchange& exchange, unsigned status,
              RequestHandler::Response response);

    RequestHandler& handler_;
    Settings settings_;
    void DropBody(Exchange& exchange);

    MHD_Daemon* daemon_ = nullptr;
    std::atomic<size_t> buffered_{0};
    uint16_t port_ = 0;
};

} // namespace vorel
