#pragma once

#include "../support/TempDir.h"
#include "foundation/Exception.h"
#include "foundation/MemoryStreamClass.h"
#include "foundation/TextCodec.h"
#include "net/HttpClientClass.h"
#include "net/NetClass.h"
#include "net/NetStreamClass.h"
#include "net/ZLibClass.h"
#include "server/Credentials.h"
#include "server/HttpServer.h"
#include "server/RequestHandler.h"
#include "server/ServerClock.h"
#include "server/SqliteStore.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace vorel::test {

// A clock the test moves by hand.
class ManualClock : public ServerClock {
public:
    int64_t NowMs() const override { return now_; }
    void Advance(int64_t ms) { now_ += ms; }

private:
    std::atomic<int64_t> now_{1'800'000'000'000};
};

inline std::string Raised(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return TextCodec::ToUtf8(e.Message());
    }
    return "<nothing raised>";
}

inline std::string Bytes(MemoryStreamClass& stream) {
    return std::string(stream.Memory(), static_cast<size_t>(stream.GetSize()));
}

inline void Fill(MemoryStreamClass& stream, const std::string& bytes) {
    stream.Clear();
    stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.SetPosition(0);
}

inline std::string Compress(const std::string& bytes) {
    return ZLibClass::Compressed(bytes);
}

// The real server on a free loopback port with a fresh data directory, fast
// hashes, short limits and a hand-moved clock.
struct ServerFixture {
    TempDir dir;
    ManualClock clock;
    Credentials credentials{Credentials::Cost::Minimal, 2};
    RequestHandler::Settings settings = TestSettings();
    HttpServer::Settings http = TestHttp();
    SqliteStore::Options storage;
    std::unique_ptr<SqliteStore> store;
    std::unique_ptr<RequestHandler> handler;
    std::unique_ptr<HttpServer> server;
    ZLibClass zlib;

    ServerFixture() { Start(); }
    ~ServerFixture() { Stop(); }

    static RequestHandler::Settings TestSettings() {
        RequestHandler::Settings s;
        s.sessionIdleMs = 60'000;
        s.nameThrottle = {3, 1000, 8000, 60'000};
        s.addressThrottle = {1000, 1000, 8000, 60'000};
        s.maxTreeBytes = 1u << 20;
        s.maxAudioBytes = 4u << 20;
        s.maxTextBytes = 4096;
        s.maxPageSize = 20;
        return s;
    }
    static HttpServer::Settings TestHttp() {
        HttpServer::Settings s;
        s.port = 0;
        s.threads = 8;
        s.maxBodyBytes = 8u << 20;
        s.idleSeconds = 5;
        s.maxPerAddress = 200;
        return s;
    }

    void Start() {
        store = std::make_unique<SqliteStore>(dir.Path() / "data", storage);
        handler = std::make_unique<RequestHandler>(*store, credentials, clock, settings);
        server = std::make_unique<HttpServer>(*handler, http);
    }
    void Stop() {
        server.reset();
        handler.reset();
        store.reset();
    }
    void Restart() {
        Stop();
        Start();
    }

    std::string Root() const { return "http://127.0.0.1:" + std::to_string(server->Port()) + "/"; }
    std::string Url() const { return Root() + "Vorel/QuorinV7.php"; }

    std::unique_ptr<NetClass> Client() { return std::make_unique<NetClass>(zlib, Root()); }

    // A client logged in as a new user of that name (password "pw").
    std::unique_ptr<NetClass> NewUser(const std::string& name, bool admin = false) {
        auto client = Client();
        client->RegisterUser(name, "pw");
        if (admin)
            store->SetAdmin(store->FindUser(name)->Id, true);
        return client;
    }

    // Posts a raw body and returns the reply body.
    std::string PostRaw(const std::string& contentType, const std::string& body) {
        HttpClientClass poster;
        MemoryStreamClass request;
        Fill(request, body);
        MemoryStreamClass reply;
        poster.Post(Url(), contentType, request, reply, nullptr);
        return Bytes(reply);
    }
    std::string PostForm(const std::string& body) {
        return PostRaw("application/x-www-form-urlencoded", body);
    }
};

// The reply's failure word as UTF-8, or "" for a success reply.
inline std::string WordOf(const std::string& reply) {
    NetStreamClass stream;
    Fill(stream, reply);
    try {
        if (stream.ReadStatus())
            return "";
    } catch (const Exception& e) {
        return TextCodec::ToUtf8(e.Message());
    }
    return "<not a status reply: " + reply + ">";
}

} // namespace vorel::test
