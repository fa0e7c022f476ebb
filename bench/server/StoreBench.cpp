// Store figures, each against a peer measured in the same run:
//   server-download-with-readers-ratio  small lesson downloads per second (4
//                                        clients, keep-alive) while another
//                                        client reads a forum thread every 2 ms
//                                        / the same downloads alone
//   server-download-with-readers-per-s  the downloads per second beside readers
#include "BenchServer.h"
#include "BenchTiming.h"
#include "server/Credentials.h"
#include "server/HttpServer.h"
#include "server/RequestHandler.h"
#include "server/SqliteStore.h"

#include <curl/curl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vorel;
using vorel::bench::BestSeconds;
namespace fs = std::filesystem;

namespace {

// Cheap hashes: the figures are about the store, not logins.
struct Server : bench::BenchServer {
    Server() : BenchServer(Credentials::Cost::Minimal) {}
};

using bench::Client;

void DownloadWithReaders() {
    Server server;
    // The size of a short demo lesson's recording.
    std::string file(72u * 1000, '\0');
    std::mt19937 random(7);
    for (char& c : file)
        c = static_cast<char>(random());
    server.store->PutFile(ServerStore::FileKind::Audio, 1, file);
    const std::string downloader = server.Session("downloader");
    const std::string reader = server.Session("reader");
    const int64_t topic =
        server.store->AddTopic(0, "title", "reader", std::string(2000, 'x'), "2026-01-01 08:00");
    for (int i = 0; i < 5; ++i)
        server.store->AddReply(topic, "reader", std::string(500, 'y'), "2026-01-01 08:00");
    const std::string download =
        "AccessID=" + downloader + "&ActionName=DOWNLOAD_BY_ID&CatalogID=30&FileID=1&Path=x";
    const std::string read =
        "AccessID=" + reader +
        "&ActionName=GET_FORUM_ARTICLE&MsgStart=0&MsgCount=20&ThreadID=" + std::to_string(topic);

    constexpr int kDownloaders = 4;
    constexpr int kEach = 1000;
    const auto downloads = [&] {
        std::vector<std::thread> clients;
        for (int c = 0; c < kDownloaders; ++c)
            clients.emplace_back([&] {
                Client client;
                for (int i = 0; i < kEach; ++i)
                    if (client.Fetch(server.Url(), download) != file.size())
                        throw std::runtime_error("download incomplete");
            });
        for (auto& client : clients)
            client.join();
    };
    // One client reading a thread every 2 ms (a class browsing the forum),
    // or as fast as it is answered when that is slower. Paced, so that the
    // figure shows waiting on the store rather than two cores shared by more
    // busy threads.
    const auto besideReader = [&] {
        std::atomic<bool> done{false};
        std::atomic<int> reads{0};
        std::thread readerThread([&] {
            Client client;
            auto next = std::chrono::steady_clock::now();
            while (!done) {
                if (client.Fetch(server.Url(), read) < 2000)
                    throw std::runtime_error("thread not read");
                ++reads;
                next += std::chrono::milliseconds(2);
                std::this_thread::sleep_until(next);
            }
        });
        downloads();
        done = true;
        readerThread.join();
        if (reads == 0)
            throw std::runtime_error("the reader read nothing");
    };
    // Alternate the two so that both see the same machine load.
    double alone = 1e30;
    double beside = 1e30;
    for (int round = 0; round < 5; ++round) {
        alone = std::min(alone, BestSeconds(downloads, 1));
        beside = std::min(beside, BestSeconds(besideReader, 1));
    }
    std::printf("server-download-alone-per-s: %.0f\n", kDownloaders * kEach / alone);
    std::printf("server-download-with-readers-per-s: %.0f\n", kDownloaders * kEach / beside);
    std::printf("server-download-with-readers-ratio: %.3f\n", alone / beside);
}

} // namespace

int main() {
    try {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        DownloadWithReaders();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorel_bench_server_store: %s\n", e.what());
        return 1;
    }
    return 0;
}
