// Server figures, each against a peer measured in the same run:
//   server-login-rps        logins per second through the server, 8 clients at
//                           once, interactive (64 MiB) argon2id hashes
//   server-login-ratio      the same / bare hash verifications per second
//                           with the server's number of parallel hashes
//   server-download-ratio   curl fetching a 50 MB stored lesson file through
//                           the server's DOWNLOAD_BY_ID / curl fetching a
//                           static file of the same size from a minimal
//                           libmicrohttpd server
//   server-small-download-ratio
//                           the same for a 72 kB lesson recording (the demo
//                           size), 50 keep-alive connections fetching at once
//   server-download-ratio-postgres, server-small-download-ratio-postgres
//                           the same two with the store on PostgreSQL, skipped
//                           where PostgreSQL cannot start; best rounds, so warm:
//                           the file sent from the server's file cache after
//                           the first download (vorel_bench_server_pg gives the
//                           cold figure)
//   login-storm-ratio       100 logins at once, until the last answer /
//                           100 bare hash verifications on as many threads as
//                           the server hashes in parallel (lower is better)
//   check-version-p99-storm-ratio
//                           99th percentile of CHECK_VERSION during that login
//                           storm / the same without it (lower is better);
//                           the clients run in a process of their own;
//                           check-version-p99-storm-ms beside it is the
//                           absolute figure (goal: under 50 ms on a quiet
//                           machine); all storm figures again with the store
//                           on PostgreSQL ("-postgres")
#include "BenchServer.h"
#include "BenchTiming.h"
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "net/NetClass.h"
#include "net/ZLibClass.h"
#include "server/Credentials.h"
#include "server/HashingPool.h"
#include "server/HttpServer.h"
#include "server/RequestHandler.h"
#include "server/SqliteStore.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vorel;
using vorel::bench::BestSeconds;
namespace fs = std::filesystem;

namespace {

// Interactive hashes: the login figures are about the real cost.
struct Server : bench::BenchServer {
    explicit Server(unsigned perAddress = 100, const std::string& database = {})
        : BenchServer(Credentials::Cost::Interactive, perAddress, database) {}
};

// Where a download figure's store is: SQLite (no suffix) or PostgreSQL.
struct StoreChoice {
    std::string database;
    const char* suffix;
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

using bench::Client;

// A short reply's failure word, as the learner would read it.
std::string Said(const std::string& reply) {
    if (reply.size() > 256 || reply.empty())
        return {};
    return ", \"" + TextCodec::ToUtf8(reply) + "\"";
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * values.size()))];
}

std::string UserName(int i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'u');
    return name;
}

// The client side of the login storm, run as a process of its own (as real
// clients are), so that its threads share no address space with the server:
// probe (CHECK_VERSION every 5 ms) alone, or probe during 100 logins.
// Prints one latency in seconds per line, then "storm <seconds>" or
// "failed".
constexpr int kStormLogins = 100;

int StormClients(const std::string& url, bool withLogins) {
    const std::string check = "ActionName=CHECK_VERSION&ClientVersion=1";
    std::atomic<bool> over{false};
    std::vector<double> seconds;
    std::thread probe([&] {
        Client client;
        while (!over && (withLogins || seconds.size() < 1000)) {
            const auto start = bench::Clock::now();
            client.Fetch(url, check);
            seconds.push_back(bench::SecondsSince(start));
            std::this_thread::sleep_until(start + std::chrono::milliseconds(5));
        }
    });
    double took = 0;
    std::atomic<int> failed{0};
    if (withLogins) {
        std::vector<std::thread> clients;
        const auto start = bench::Clock::now();
        for (int i = 0; i < kStormLogins; ++i)
            clients.emplace_back([&, i] {
                std::string body = "ActionName=AUTHENTICATE&passwd=pw&username=";
                body += UserName(i);
                Client client;
                try {
                    client.Fetch(url, body);
                } catch (const std::exception& e) {
                    if (failed++ == 0)
                        std::fprintf(stderr, "login failed: %s\n", e.what());
                    return;
                }
                if (client.Reply().rfind("0 ", 0) != 0 && failed++ == 0)
                    std::fprintf(stderr, "login refused: %s\n", client.Reply().c_str());
            });
        for (auto& client : clients)
            client.join();
        took = bench::SecondsSince(start);
        over = true;
    }
    probe.join();
    for (const double s : seconds)
        std::printf("%.9f\n", s);
    if (failed > 0)
        std::printf("failed\n");
    else
        std::printf("storm %.6f\n", took);
    return 0;
}

// Runs StormClients in a new process of this program; its latencies, and
// the storm's seconds (negative when a login failed).
double RunStormClients(const std::string& url, bool withLogins, std::vector<double>& latencies) {
    const std::string command = fs::read_symlink("/proc/self/exe").string() +
                                " login-storm-clients " + url + (withLogins ? " storm" : " alone");
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot start the storm's clients");
    double took = -1;
    char line[128];
    while (std::fgets(line, sizeof line, pipe)) {
        double value = 0;
        if (std::sscanf(line, "storm %lf", &value) == 1)
            took = value;
        else if (std::sscanf(line, "%lf", &value) == 1)
            latencies.push_back(value);
    }
    if (::pclose(pipe) != 0)
        throw std::runtime_error("the storm's clients failed");
    return took;
}

void LoginStorm(const StoreChoice& store) {
    Server server(kStormLogins + 20, store.database);
    const std::string hash = server.credentials.Hash("pw");
    for (int i = 0; i < kStormLogins; ++i)
        server.store->CreateUser(UserName(i), hash, false);
    const std::string url = server.Root() + "Vorel/QuorinV7.php";
    // The peer: the same hashes on as many threads as the server's pool
    // runs at once, at the same priority.
    const HashingPool::Settings pool{};
    const auto bare = [&] {
        std::atomic<int> next{0};
        std::vector<std::thread> workers;
        const auto start = bench::Clock::now();
        for (unsigned w = 0; w < pool.threads; ++w)
            workers.emplace_back([&] {
                while (next++ < kStormLogins)
                    if (crypto_pwhash_str_verify(hash.c_str(), "pw", 2) != 0)
                        throw std::runtime_error("verify failed");
            });
        for (auto& worker : workers)
            worker.join();
        return bench::SecondsSince(start);
    };
    double stormBest = 1e30;
    double bareBest = 1e30;
    std::vector<double> alone;
    std::vector<double> during;
    // Four storms: a 99th percentile needs many samples to settle.
    for (int round = 0; round < 4; ++round) {
        (void)RunStormClients(url, false, alone);
        const double took = RunStormClients(url, true, during);
        if (took < 0)
            throw std::runtime_error("a login failed");
        stormBest = std::min(stormBest, took);
        bareBest = std::min(bareBest, bare());
    }
    const double p99Alone = Percentile(alone, 0.99);
    const double p99Storm = Percentile(during, 0.99);
    const char* s = store.suffix;
    std::printf("login-storm-seconds%s: %.2f\n", s, stormBest);
    std::printf("login-storm-bare-seconds%s: %.2f\n", s, bareBest);
    std::printf("login-storm-ratio%s: %.3f\n", s, stormBest / bareBest);
    std::printf("check-version-p99-alone-ms%s: %.2f\n", s, p99Alone * 1e3);
    std::printf("check-version-p99-storm-ms%s: %.2f\n", s, p99Storm * 1e3);
    std::printf("check-version-p99-storm-ratio%s: %.2f\n", s, p99Storm / p99Alone);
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

// A random file stored as lesson audio and the same bytes served statically
// by a minimal libmicrohttpd server: the two sides of a download figure.
struct DownloadPair {
    std::string file;
    std::string body; // the DOWNLOAD_BY_ID request
    std::string url;
    std::string peerUrl;
    std::string staticPath; // read by the peer for as long as it runs
    MHD_Daemon* peer = nullptr;

    DownloadPair(Server& server, size_t size, unsigned seed, const std::string& name)
        : file(size, '\0') {
        std::mt19937 random(seed);
        for (char& c : file)
            c = static_cast<char>(random());
        // The stored file is served as it is; its content is not inflated here.
        server.store->PutFile(ServerStore::FileKind::Audio, 1, file);
        const auto user = server.store->CreateUser("bench", server.credentials.Hash("pw"), false);
        if (!user)
            throw std::runtime_error("the store is not empty: the user \"bench\" exists");
        const std::string access = Credentials::NewAccessNumber();
        server.store->AddSession(Credentials::AccessHash(access), *user, server.clock.NowMs());
        body = "AccessID=" + access +
               "&ActionName=DOWNLOAD_BY_ID&CatalogID=30&FileID=1&Path=..%2F..%2Fdb%2F";
        url = server.Root() + "Vorel/QuorinV7.php";
        staticPath = (server.directory / name).string();
        std::ofstream(staticPath, std::ios::binary)
            .write(file.data(), static_cast<std::streamsize>(file.size()));
        peer =
            MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr,
                             &ServeStatic, const_cast<char*>(staticPath.c_str()), MHD_OPTION_END);
        if (peer == nullptr)
            throw std::runtime_error("peer server did not start");
        const auto port = MHD_get_daemon_info(peer, MHD_DAEMON_INFO_BIND_PORT)->port;
        peerUrl = "http://127.0.0.1:" + std::to_string(port) + "/" + name;
    }
    ~DownloadPair() { MHD_stop_daemon(peer); }
    DownloadPair(const DownloadPair&) = delete;
    DownloadPair& operator=(const DownloadPair&) = delete;
};

void DownloadRatio(const StoreChoice& store) {
    Server server(100, store.database);
    const DownloadPair pair(server, 50u * 1000 * 1000, 7, "static.bin");
    const std::string& file = pair.file;
    const std::string& body = pair.body;
    const std::string& url = pair.url;
    const std::string& peerUrl = pair.peerUrl;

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
    std::printf("server-download-mb-per-s%s: %.0f\n", store.suffix,
                static_cast<double>(file.size()) / 1e6 / ours);
    std::printf("server-download-ratio%s: %.3f\n", store.suffix, theirs / ours);
}

void SmallDownloadRatio(const StoreChoice& store) {
    Server server(200, store.database);
    const DownloadPair pair(server, 72u * 1000, 11, "small.bin");
    const std::string& file = pair.file;
    const std::string& body = pair.body;
    const std::string& url = pair.url;
    const std::string& peerUrl = pair.peerUrl;

    constexpr int kConnections = 50;
    constexpr int kEach = 40;
    const auto crowd = [&](const std::string& target, const std::string& post) {
        std::vector<std::thread> clients;
        std::atomic<int> short_{0};
        std::mutex firstMutex;
        std::string first; // the first fetch that failed, and what it got
        const auto failed = [&](int c, int i, const std::string& got) {
            std::lock_guard lock(firstMutex);
            if (short_++ == 0)
                first =
                    "client " + std::to_string(c) + " fetch " + std::to_string(i + 1) + ": " + got;
        };
        const auto start = bench::Clock::now();
        for (int c = 0; c < kConnections; ++c)
            clients.emplace_back([&, c] {
                Client client;
                for (int i = 0; i < kEach; ++i) {
                    try {
                        const size_t got = client.Fetch(target, post);
                        if (got != file.size())
                            failed(c, i, std::to_string(got) + " bytes" + Said(client.Reply()));
                    } catch (const std::exception& e) {
                        failed(c, i, e.what());
                    }
                }
            });
        for (auto& client : clients)
            client.join();
        if (short_ > 0)
            throw std::runtime_error("small download incomplete" + std::string(store.suffix) +
                                     " (" + std::to_string(short_) + " of " +
                                     std::to_string(kConnections * kEach) + "; first: " + first +
                                     ")");
        return bench::SecondsSince(start);
    };
    double ours = 1e30;
    double theirs = 1e30;
    for (int round = 0; round < 9; ++round) {
        ours = std::min(ours, crowd(url, body));
        theirs = std::min(theirs, crowd(peerUrl, ""));
    }
    std::printf("server-small-downloads-per-s%s: %.0f\n", store.suffix,
                kConnections * kEach / ours);
    std::printf("server-small-download-ratio%s: %.3f\n", store.suffix, theirs / ours);
}

} // namespace

int main(int argc, char** argv) {
    // A figure's name as the argument runs only its part.
    const std::string only = argc > 1 ? argv[1] : "";
    if (only == "login-storm-clients" && argc == 4) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return StormClients(argv[2], std::string(argv[3]) == "storm");
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // A part that fails says why and leaves the others' figures standing.
    int status = 0;
    const auto part = [&](const std::function<void()>& run) {
        try {
            run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vorel_bench_server: %s\n", e.what());
            status = 1;
        }
    };
    // Each figure on a store of its own (a new database on PostgreSQL).
    auto* cluster =
        only.empty() || only == "download" || only == "small-download" || only == "login-storm"
            ? bench::Cluster()
            : nullptr;
    const auto onEveryStore = [&](void (*figure)(const StoreChoice&)) {
        part([&] { figure({"", ""}); });
        if (cluster)
            part([&] { figure({cluster->NewDatabase(), "-postgres"}); });
    };
    if (only.empty() || only == "download")
        onEveryStore(DownloadRatio);
    if (only.empty() || only == "small-download")
        onEveryStore(SmallDownloadRatio);
    if (only.empty() || only == "login")
        part(LoginRate);
    if (only.empty() || only == "login-storm")
        onEveryStore(LoginStorm);
    return status;
}
