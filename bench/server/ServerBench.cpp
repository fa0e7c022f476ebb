// Server figures, each against a peer measured in the same run:
//   server-login-rps        logins per second through the server, 8 clients at
//                           once, interactive (64 MiB) argon2id hashes
//   server-login-ratio      the same / bare hash verifications per second
//                           with the server's number of parallel hashes
//   server-download-ratio   curl fetching a 50 MB stored lesson file through
//                           the server's DOWNLOAD_BY_ID / curl fetching a
//                           static file of the same size from a minimal
//                           libmicrohttpd server
#include "BenchTiming.h"
#include "foundation/Exception.h"
#include "net/NetClass.h"
#include "net/ZLibClass.h"
#include "server/Credentials.h"
#include "server/HttpServer.h"
#include "server/RequestHandler.h"
#include "server/SqliteStore.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vorel;
using vorel::bench::BestSeconds;
namespace fs = std::filesystem;

namespace {

struct Server {
    fs::path directory;
    std::unique_ptr<SqliteStore> store;
    // Enough waiting places for every client: the figure is throughput.
    Credentials credentials{Credentials::Cost::Interactive, 2, 8};
    ServerClock clock;
    std::unique_ptr<RequestHandler> handler;
    std::unique_ptr<HttpServer> http;

    Server() {
        char pattern[] = "/tmp/vorel-bench-server-XXXXXX";
        directory = ::mkdtemp(pattern);
        store = std::make_unique<SqliteStore>(directory);
        RequestHandler::Settings settings;
        settings.nameThrottle.freeFailures = 1000000;
        handler = std::make_unique<RequestHandler>(*store, credentials, clock, settings);
        HttpServer::Settings options;
        options.port = 0;
        http = std::make_unique<HttpServer>(*handler, options);
    }
    ~Server() {
        http.reset();
        handler.reset();
        store.reset();
        fs::remove_all(directory);
    }
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(http->Port()) + "/"; }
};

size_t Discard(char*, size_t size, size_t count, void* total) {
    *static_cast<size_t*>(total) += size * count;
    return size * count;
}

// curl fetches url (POSTing body when it is not empty); returns the bytes.
size_t Fetch(const std::string& url, const std::string& body) {
    CURL* curl = curl_easy_init();
    size_t total = 0;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &total);
    if (!body.empty())
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK)
        throw std::runtime_error(curl_easy_strerror(result));
    return total;
}

void LoginRate() {
    Server server;
    server.store->CreateUser("bench", server.credentials.Hash("pw"), false);
    constexpr int kClients = 8;
    constexpr int kEach = 3;
    ZLibClass zlib;
    const auto throughServer = [&] {
        return BestSeconds(
            [&] {
                std::vector<std::thread> clients;
                for (int c = 0; c < kClients; ++c)
                    clients.emplace_back([&] {
                        NetClass net(zlib, server.Root());
                        for (int i = 0; i < kEach; ++i)
                            net.Authenticate("bench", "pw");
                    });
                for (auto& client : clients)
                    client.join();
            },
            1);
    };
    const std::string hash = server.credentials.Hash("pw");
    const auto bareHashes = [&] {
        return BestSeconds(
            [&] {
                std::vector<std::thread> workers;
                for (int w = 0; w < 2; ++w)
                    workers.emplace_back([&] {
                        for (int i = 0; i < kEach; ++i)
                            if (crypto_pwhash_str_verify(hash.c_str(), "pw", 2) != 0)
                                throw std::runtime_error("verify failed");
                    });
                for (auto& worker : workers)
                    worker.join();
            },
            1);
    };
    // Alternate the two so that both see the same machine load.
    double elapsed = 1e30;
    double bare = 1e30;
    for (int round = 0; round < 3; ++round) {
        elapsed = std::min(elapsed, throughServer());
        bare = std::min(bare, bareHashes());
    }
    const double rps = kClients * kEach / elapsed;
    const double bareRate = 2 * kEach / bare;
    std::printf("server-login-rps: %.2f\n", rps);
    std::printf("server-login-ratio: %.3f\n", rps / bareRate);
}

MHD_Result ServeStatic(void* file, MHD_Connection* connection, const char*, const char*,
                       const char*, const char*, size_t*, void**) {
    const int fd = ::open(static_cast<const char*>(file), O_RDONLY);
    const auto size = static_cast<uint64_t>(::lseek(fd, 0, SEEK_END));
    MHD_Response* response = MHD_create_response_from_fd64(size, fd);
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
}

void DownloadRatio() {
    Server server;
    std::string file(50u * 1000 * 1000, '\0');
    std::mt19937 random(7);
    for (char& c : file)
        c = static_cast<char>(random());
    // The stored file is served as it is; its content is not inflated here.
    server.store->PutFile(ServerStore::FileKind::Audio, 1, file);
    const auto user = server.store->CreateUser("bench", server.credentials.Hash("pw"), false);
    const std::string access = Credentials::NewAccessNumber();
    server.store->AddSession(Credentials::AccessHash(access), *user, server.clock.NowMs());
    const std::string body =
        "AccessID=" + access +
        "&ActionName=DOWNLOAD_BY_ID&CatalogID=30&FileID=1&Path=..%2F..%2Fdb%2F";
    const std::string url = server.Root() + "Vorel/QuorinV7.php";

    const std::string staticPath = (server.directory / "static.bin").string();
    std::ofstream(staticPath, std::ios::binary)
        .write(file.data(), static_cast<std::streamsize>(file.size()));
    MHD_Daemon* peer =
        MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr,
                         &ServeStatic, const_cast<char*>(staticPath.c_str()), MHD_OPTION_END);
    if (peer == nullptr)
        throw std::runtime_error("peer server did not start");
    const auto port = MHD_get_daemon_info(peer, MHD_DAEMON_INFO_BIND_PORT)->port;
    const std::string peerUrl = "http://127.0.0.1:" + std::to_string(port) + "/static.bin";

    // Alternate the two so that both see the same machine load; keep the
    // best of each.
    double ours = 1e30;
    double theirs = 1e30;
    for (int round = 0; round < 7; ++round) {
        ours = std::min(ours, BestSeconds(
                                  [&] {
                                      if (Fetch(url, body) != file.size())
                                          throw std::runtime_error("download incomplete");
                                  },
                                  1));
        theirs = std::min(theirs, BestSeconds(
                                      [&] {
                                          if (Fetch(peerUrl, "") != file.size())
                                              throw std::runtime_error("peer download incomplete");
                                      },
                                      1));
    }
    MHD_stop_daemon(peer);
    std::printf("server-download-mb-per-s: %.0f\n", static_cast<double>(file.size()) / 1e6 / ours);
    std::printf("server-download-ratio: %.3f\n", theirs / ours);
}

} // namespace

int main() {
    try {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        DownloadRatio();
        LoginRate();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorel_bench_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
