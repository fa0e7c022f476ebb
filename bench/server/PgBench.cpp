// PostgreSQL store figures, each against the SQLite store in the same run
// (skipped, with the reason, where PostgreSQL cannot start):
//   pg-download-ratio   curl fetching a 50 MB stored lesson file through a
//                       server on PostgreSQL / through a server on SQLite and
//                       the file store (goal: at least 0.7); best of five, so
//                       warm: sent from the server's file cache, filled by
//                       the first download
//   pg-download-cold-ratio
//                       the same with the file replaced before each download
//                       on PostgreSQL, so that each one misses the cache: read
//                       from the database while it is copied to the cache
//   pg-mixed-ratio      a mixed workload (catalog and lesson downloads, forum
//                       lists, thread reads and replies, a few logins) from 8
//                       keep-alive clients through two server instances on one
//                       PostgreSQL database, the clients spread over both /
//                       through one server on SQLite (throughput; on two cores
//                       about 1 means nothing serialises on one lock)
#include "BenchServer.h"
#include "BenchTiming.h"

#include <curl/curl.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vorel;
using vorel::bench::BestSeconds;
using vorel::bench::Client;

namespace {

// Cheap hashes: the figures are about the store, not logins.
struct Server : bench::BenchServer {
    explicit Server(const std::string& database = {})
        : BenchServer(Credentials::Cost::Minimal, 200, database) {}
};

std::string Random(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

std::string Download(const std::string& access, int kind, int64_t id) {
    return "AccessID=" + access + "&ActionName=DOWNLOAD_BY_ID&CatalogID=" + std::to_string(kind) +
           "&FileID=" + std::to_string(id) + "&Path=x";
}

void DownloadRatio(const std::string& database) {
    const std::string file = Random(50u * 1000 * 1000, 3);
    Server sqlite;
    Server pg(database);
    std::vector<std::string> bodies;
    for (Server* server : {&sqlite, &pg}) {
        server->store->PutFile(ServerStore::FileKind::Audio, 1, file);
        bodies.push_back(Download(server->Session("bench"), 30, 1));
    }
    const auto fetch = [&](Server& server, const std::string& body) {
        return BestSeconds(
            [&] {
                Client client;
                if (client.Fetch(server.Url(), body) != file.size())
                    throw std::runtime_error("download incomplete");
            },
            1);
    };
    double onSqlite = 1e30;
    double onPg = 1e30;
    for (int round = 0; round < 5; ++round) {
        onSqlite = std::min(onSqlite, fetch(sqlite, bodies[0]));
        onPg = std::min(onPg, fetch(pg, bodies[1]));
    }
    // A new generation of the same bytes has no copy yet.
    double cold = 1e30;
    for (int round = 0; round < 3; ++round) {
        pg.store->PutFile(ServerStore::FileKind::Audio, 1, file);
        onSqlite = std::min(onSqlite, fetch(sqlite, bodies[0]));
        cold = std::min(cold, fetch(pg, bodies[1]));
    }
    const double mb = static_cast<double>(file.size()) / 1e6;
    std::printf("pg-download-mb-per-s: %.0f\n", mb / onPg);
    std::printf("pg-download-ratio: %.3f\n", onSqlite / onPg);
    std::printf("pg-download-cold-mb-per-s: %.0f\n", mb / cold);
    std::printf("pg-download-cold-ratio: %.3f\n", onSqlite / cold);
}

// The same data on each store: a catalog, five lesson recordings, a forum
// of 30 topics, one with 20 replies, a user per client and one for logins.
struct MixedData {
    std::vector<std::string> sessions;
    int64_t thread = 0;
};

MixedData Fill(Server& server, int clients) {
    MixedData data;
    auto& store = *server.store;
    store.PutFile(ServerStore::FileKind::Catalog, 1, Random(20'000, 1));
    for (int64_t id = 1; id <= 5; ++id)
        store.PutFile(ServerStore::FileKind::Audio, id, Random(72'000, static_cast<unsigned>(id)));
    for (int i = 0; i < 30; ++i)
        data.thread = store.AddTopic(0, "title " + std::to_string(i), "author",
                                     std::string(1000, 'x'), "2026-01-01 08:00");
    for (int i = 0; i < 20; ++i)
        store.AddReply(data.thread, "author", std::string(300, 'y'), "2026-01-01 08:00");
    for (int c = 0; c < clients; ++c)
        data.sessions.push_back(server.Session("client" + std::to_string(c)));
    store.CreateUser("bench", server.credentials.Hash("pw"), false);
    return data;
}

// Every client runs the same mix of requests on its server; the seconds
// until the last is done.
double RunMix(const std::vector<Server*>& servers, const MixedData& data, int clients, int each) {
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    const auto start = bench::Clock::now();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            const Server& server = *servers[static_cast<size_t>(c) % servers.size()];
            const std::string& access = data.sessions[static_cast<size_t>(c)];
            const std::string thread = std::to_string(data.thread);
            Client client;
            for (int i = 0; i < each; ++i) {
                std::string body;
                size_t size = 0; // a download's; other replies start with the code 0
                switch (i % 20) {
                case 0:
                    body = "ActionName=AUTHENTICATE&username=bench&passwd=pw";
                    break;
                case 1:
                case 2:
                case 3:
                case 4:
                    body = Download(access, 10, 1);
                    size = 20'000;
                    break;
                case 5:
                case 6:
                case 7:
                case 8:
                case 9:
                    body = Download(access, 30, 1 + i % 5);
                    size = 72'000;
                    break;
                case 10:
                case 11:
                case 12:
                case 13:
                case 14:
                    body =
                        "AccessID=" + access + "&ActionName=GET_FORUM_MSG&MsgStart=0&MsgCount=20";
                    break;
                case 15:
                case 16:
                case 17:
                    body =
                        "AccessID=" + access +
                        "&ActionName=GET_FORUM_ARTICLE&MsgStart=0&MsgCount=20&ThreadID=" + thread;
                    break;
                default:
                    body = "AccessID=" + access + "&ActionName=POST_ARTICLE&ThreadID=" + thread +
                           "&Content=reply";
                }
                const size_t got = client.Fetch(server.Url(), body);
                if ((size ? got != size : client.Reply().rfind('0', 0) != 0) && failed++ == 0)
                    std::fprintf(stderr, "%s: %.60s\n", body.c_str(), client.Reply().c_str());
            }
        });
    for (auto& t : threads)
        t.join();
    if (failed > 0)
        throw std::runtime_error("a request of the mix failed");
    return bench::SecondsSince(start);
}

void MixedRatio(const std::string& database) {
    constexpr int kClients = 8;
    constexpr int kEach = 200;
    Server sqlite;
    Server first(database);
    Server second(database);
    const MixedData onSqlite = Fill(sqlite, kClients);
    const MixedData onPg = Fill(first, kClients);
    double sqliteBest = 1e30;
    double pgBest = 1e30;
    for (int round = 0; round < 3; ++round) {
        sqliteBest = std::min(sqliteBest, RunMix({&sqlite}, onSqlite, kClients, kEach));
        pgBest = std::min(pgBest, RunMix({&first, &second}, onPg, kClients, kEach));
    }
    std::printf("pg-mixed-requests-per-s: %.0f\n", kClients * kEach / pgBest);
    std::printf("sqlite-mixed-requests-per-s: %.0f\n", kClients * kEach / sqliteBest);
    std::printf("pg-mixed-ratio: %.3f\n", sqliteBest / pgBest);
}

} // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    try {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        auto* cluster = bench::Cluster();
        if (!cluster)
            return 0;
        if (only.empty() || only == "download")
            DownloadRatio(cluster->NewDatabase());
        if (only.empty() || only == "mixed")
            MixedRatio(cluster->NewDatabase());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorel_bench_server_pg: %s\n", e.what());
        return 1;
    }
    return 0;
}
