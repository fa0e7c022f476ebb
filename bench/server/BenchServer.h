#pragma once

// The server as the server benchmarks run it, on a loopback port with a
// store in a temporary folder (or a PostgreSQL database of a private
// cluster), and a keep-alive curl client.
#include "server/Credentials.h"
#include "server/HttpServer.h"
#include "server/PgStore.h"
#include "server/PgTestCluster.h"
#include "server/RequestHandler.h"
#include "server/SqliteStore.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorel::bench {

// The PostgreSQL cluster of this benchmark run, started on first use; null
// (with the reason on standard error) where none can start, and the
// PostgreSQL figures are then skipped.
inline test::PgTestCluster* Cluster() {
    static const auto cluster = []() -> std::unique_ptr<test::PgTestCluster> {
        try {
            return std::make_unique<test::PgTestCluster>();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "PostgreSQL figures skipped: %s\n", e.what());
            return nullptr;
        }
    }();
    return cluster.get();
}

// The PostgreSQL store as `serve` runs it: copies of the files it sends kept
// in a local folder (here one of the benchmark's own), sessions and file rows
// remembered between requests.
inline PgStore::Options CachedPg(const std::filesystem::path& directory) {
    PgStore::Options options;
    options.fileCacheBytes = int64_t{1024} << 20;
    options.rememberRows = true;
    options.fileCacheDirectory = directory / "file-cache";
    return options;
}

struct BenchServer {
    std::filesystem::path directory;
    std::unique_ptr<ServerStore> store;
    Credentials credentials;
    ServerClock clock;
    std::unique_ptr<RequestHandler> handler;
    std::unique_ptr<HttpServer> http;

    // The rules of throughput figures: no failure throttle, no hash budget.
    static RequestHandler::Settings Throughput() {
        RequestHandler::Settings settings;
        settings.nameThrottle.freeFailures = 1000000;
        settings.nameHashes = {.burst = 1e9, .perMinute = 1e9};
        settings.addressHashes = {.burst = 1e9, .perMinute = 1e9};
        return settings;
    }

    // database: a PostgreSQL connection string; empty for SQLite. rules:
    // the handler's, Throughput() when not given.
    explicit BenchServer(Credentials::Cost cost, unsigned perAddress = 100,
                         const std::string& database = {},
                         std::optional<RequestHandler::Settings> rules = std::nullopt)
        // Enough waiting places for every client: the figures are throughput.
        : credentials(cost, 2, 8) {
        // TMPDIR chooses the disk, so that its flushes can be told apart.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorel-bench-server-XXXXXX").string();
        directory = ::mkdtemp(pattern.data());
        if (database.empty())
            store = std::make_unique<SqliteStore>(directory);
        else
            store = std::make_unique<PgStore>(database, CachedPg(directory));
        handler = std::make_unique<RequestHandler>(*store, credentials, clock,
                                                   rules ? *rules : Throughput());
        HttpServer::Settings options;
        options.port = 0;
        options.maxPerAddress = perAddress;
        // No login is turned away for waiting.
        options.hashing.maxWait = std::chrono::minutes(10);
        HttpServer::KeepAllocatorMemory();
        http = std::make_unique<HttpServer>(*handler, options);
    }
    ~BenchServer() {
        http.reset();
        handler.reset();
        store.reset();
        std::filesystem::remove_all(directory);
    }
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    std::string Root() const { return "http://127.0.0.1:" + std::to_string(http->Port()) + "/"; }
    std::string Url() const { return Root() + "Vorel/QuorinV7.php"; }
    // A new user with a session; its access number.
    std::string Session(const std::string& name) {
        const auto user = store->CreateUser(name, credentials.Hash("pw"), false);
        const std::string access = Credentials::NewAccessNumber();
        store->AddSession(Credentials::AccessHash(access), *user, clock.NowMs());
        return access;
    }
};

// A keep-alive client: one curl handle reused for every request.
class Client {
public:
    // from: the local address to connect from (a loopback address), or null.
    explicit Client(const char* from = nullptr) : curl_(curl_easy_init()) {
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Keep);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply_);
        curl_easy_setopt(curl_, CURLOPT_PROXY, "");
        if (from != nullptr)
            curl_easy_setopt(curl_, CURLOPT_INTERFACE, (std::string("host!") + from).c_str());
    }
    ~Client() { curl_easy_cleanup(curl_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // GETs url, or POSTs body to it when body is not empty; the reply's size.
    size_t Fetch(const std::string& url, const std::string& body) {
        reply_.clear();
        reply_.size = 0;
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        if (body.empty()) {
            curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        }
        const CURLcode result = curl_easy_perform(curl_);
        if (result != CURLE_OK)
            throw std::runtime_error(curl_easy_strerror(result));
        return reply_.size;
    }
    // The reply's first bytes (a word, a number, a list page).
    const std::string& Reply() const { return reply_.bytes; }

private:
    // Large downloads are counted, not kept: copying them into a string
    // would make the client, not the server, the measured bottleneck.
    struct Received {
        std::string bytes;
        size_t size = 0;
        void clear() { bytes.clear(); }
    };
    static constexpr size_t kKeptBytes = 64u << 10;

    static size_t Keep(char* data, size_t size, size_t count, void* target) {
        auto& reply = *static_cast<Received*>(target);
        const size_t n = size * count;
        if (reply.bytes.size() < kKeptBytes)
            reply.bytes.append(data, std::min(n, kKeptBytes - reply.bytes.size()));
        reply.size += n;
        return n;
    }

    CURL* curl_;
    Received reply_;
};

} // namespace vorel::bench
