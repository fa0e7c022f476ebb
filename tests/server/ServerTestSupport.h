#pragma once

#include "../support/TempDir.h"
#include "PgTestCluster.h"
#include "foundation/Exception.h"
#include "foundation/MemoryStreamClass.h"
#include "foundation/TextCodec.h"
#include "net/HttpClientClass.h"
#include "net/NetClass.h"
#include "net/NetStreamClass.h"
#include "net/ZLibClass.h"
#include "server/Credentials.h"
#include "server/HttpServer.h"
#include "server/PgStore.h"
#include "server/RequestHandler.h"
#include "server/ServerClock.h"
#include "server/SqliteStore.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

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

// The bytes of an opened file, read in pieces of the given size.
inline std::string ReadAll(ServerStore::FileSource& source, size_t piece = 100'000) {
    std::string bytes;
    std::string buffer(piece, '\0');
    while (static_cast<int64_t>(bytes.size()) < source.Size()) {
        const size_t n = source.Read(static_cast<int64_t>(bytes.size()), buffer.data(), piece);
        if (n == 0)
            break;
        bytes.append(buffer, 0, n);
    }
    return bytes;
}

// True once the condition holds, looking for up to ten seconds. A server
// process on PostgreSQL hears of another process's change through a
// notification: within moments, not at once.
inline bool Soon(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Bytes that differ with their seed and repeat only every 251 bytes, so a
// misplaced piece shows.
inline std::string Pattern(size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + static_cast<char>(i % 251));
    return bytes;
}

enum class StoreKind { Sqlite, Postgres };

// For suites that run on both stores: INSTANTIATE_TEST_SUITE_P(Stores, Suite,
// BothStores(), StoreName).
inline auto BothStores() {
    return ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres);
}
inline std::string StoreName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}

// Rows of one query on a PostgreSQL database, fields joined by '|', rows by
// newlines; "<error: ...>" when it fails.
inline std::string PgRows(const std::string& connection, const char* sql) {
    const std::unique_ptr<PGconn, decltype(&PQfinish)> c(PQconnectdb(connection.c_str()),
                                                         &PQfinish);
    const std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(c.get(), sql), &PQclear);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        return std::string("<error: ") + PQerrorMessage(c.get()) + ">";
    std::string rows;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        for (int j = 0; j < PQnfields(r.get()); ++j)
            rows += std::string(j ? "|" : "") + PQgetvalue(r.get(), i, j);
        rows += "\n";
    }
    return rows;
}

// The real server on a free loopback port with a fresh store (a data
// directory, or a database of the test program's PostgreSQL cluster), fast
// hashes, short limits and a hand-moved clock.
struct ServerFixture {
    TempDir dir;
    StoreKind storeKind;
    std::string database; // the PostgreSQL store's, made on the first start
    ManualClock clock;
    Credentials credentials{Credentials::Cost::Minimal, 2};
    RequestHandler::Settings settings = TestSettings();
    HttpServer::Settings http = TestHttp();
    SqliteStore::Options storage;
    std::optional<PgStore::Options> pgOptions;
    std::unique_ptr<ServerStore> store;
    std::unique_ptr<RequestHandler> handler;
    std::unique_ptr<HttpServer> server;
    ZLibClass zlib;

    explicit ServerFixture(StoreKind kind = StoreKind::Sqlite) : storeKind(kind) { Start(); }
    // On the given PostgreSQL database, with the store's settings.
    ServerFixture(std::string db, PgStore::Options options)
        : storeKind(StoreKind::Postgres), database(std::move(db)), pgOptions(std::move(options)) {
        Start();
    }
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
        if (storeKind == StoreKind::Postgres) {
            if (database.empty())
                database = PgTestCluster::Shared().NewDatabase();
            // As a server runs it: with copies of the files it sends, and
            // sessions and file rows remembered between requests.
            PgStore::Options options;
            options.fileCacheBytes = int64_t{256} << 20;
            options.rememberRows = true;
            options.fileCacheDirectory = dir.Path() / "file-cache";
            store = std::make_unique<PgStore>(database, pgOptions.value_or(options));
        } else {
            store = std::make_unique<SqliteStore>(dir.Path() / "data", storage);
        }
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

    SqliteStore& Sqlite() { return dynamic_cast<SqliteStore&>(*store); }

    // Every stored file with its bytes, to prove that a refused request
    // changed nothing.
    std::string StoredFiles() {
        if (storeKind == StoreKind::Postgres)
            return PgRows(database, "SELECT f.kind, f.id, f.size, md5(string_agg(c.data, '' "
                                    "ORDER BY c.seq)) FROM files f JOIN file_chunks c USING "
                                    "(kind, id, generation) GROUP BY 1, 2, 3 ORDER BY 1, 2");
        std::string all;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(dir.Path() / "data" / "files")) {
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                all += entry.path().string() + ":" +
                       std::string((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            }
        }
        return all;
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
