// Hashing figures on SQLite and, where PostgreSQL starts, on PostgreSQL
// (names ending in "-postgres"), each against a peer measured in the same
// run, with interactive (64 MiB) argon2id hashes:
//   victim-login-flood-ratio   a learner's login while one account floods
//                              the server from 90 connections of another
//                              address, with the server's own budgets (they
//                              soon refuse the flood) / the same login on the
//                              quiet server (goal: at most 3)
//   victim-login-flood-ms      that login, absolute
//   victim-login-fair-ratio    the same with the budgets opened wide, so that
//                              the flood hashes all along: the hashing
//                              pool's turns alone
//   busy-core-logins-ok        how many of 100 simultaneous logins succeed
//                              while other processes keep every core busy at
//                              the ordinary priority (goal: 100)
//   busy-core-storm-ratio      those 100 logins' time / the same 100 on the
//                              machine without the busy processes
#include "BenchServer.h"
#include "BenchTiming.h"

#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vorel;

namespace {

constexpr int kFloodConnections = 90;
constexpr int kVictimLogins = 8;
constexpr int kStormLogins = 100;

// "u<i>", made so that GCC 12 sees no overlapping copy in it.
std::string UserName(int i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'u');
    return name;
}

std::string LoginBody(const std::string& name) {
    return "ActionName=AUTHENTICATE&passwd=pw&username=" + name;
}

bool LoggedIn(bench::Client& client) {
    return client.Reply().rfind("0 ", 0) == 0;
}

// The median of the victim's logins, one after another, in seconds.
double VictimLogin(bench::BenchServer& server) {
    bench::Client victim;
    std::vector<double> seconds;
    for (int i = 0; i < kVictimLogins; ++i) {
        const auto start = bench::Clock::now();
        victim.Fetch(server.Url(), LoginBody("victim"));
        seconds.push_back(bench::SecondsSince(start));
        if (!LoggedIn(victim))
            throw std::runtime_error("the victim's login failed: " + victim.Reply());
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

// One account logging in from every connection of another address for as
// long as the object lives.
class Flood {
public:
    explicit Flood(const std::string& url) {
        for (int i = 0; i < kFloodConnections; ++i)
            threads_.emplace_back([this, url] {
                bench::Client client("127.0.0.2");
                while (!over_) {
                    try {
                        client.Fetch(url, LoginBody("mallory"));
                    } catch (const std::exception&) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    }
                }
            });
        // Every connection has sent its first request.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    ~Flood() {
        over_ = true;
        for (auto& thread : threads_)
            thread.join();
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

private:
    std::atomic<bool> over_{false};
    std::vector<std::thread> threads_;
};

RequestHandler::Settings Rules(bool openBudgets) {
    RequestHandler::Settings rules;
    if (openBudgets) {
        rules.nameHashes = {.burst = 1e9, .perMinute = 1e9};
        rules.addressHashes = {.burst = 1e9, .perMinute = 1e9};
    }
    return rules;
}

void VictimFigures(const std::string& database, const char* suffix) {
    for (const bool open : {false, true}) {
        bench::BenchServer server(Credentials::Cost::Interactive, 200, database, Rules(open));
        const std::string hash = server.credentials.Hash("pw");
        server.store->CreateUser("victim", hash, false);
        server.store->CreateUser("mallory", hash, false);
        const double quiet = VictimLogin(server);
        double flooded = 0;
        {
            const Flood flood(server.Url());
            flooded = VictimLogin(server);
        }
        if (open) {
            std::printf("victim-login-fair-ratio%s: %.2f\n", suffix, flooded / quiet);
        } else {
            std::printf("victim-login-quiet-ms%s: %.1f\n", suffix, quiet * 1e3);
            std::printf("victim-login-flood-ms%s: %.1f\n", suffix, flooded * 1e3);
            std::printf("victim-login-flood-ratio%s: %.2f\n", suffix, flooded / quiet);
        }
    }
}

// Processes spinning on every core at the ordinary priority while the
// object lives (a minute at most).
class BusyCores {
public:
    BusyCores() {
        const long cores = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
        for (long i = 0; i < cores; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::alarm(60);
                volatile unsigned long sink = 0;
                for (;;)
                    sink = sink * 31 + 7;
            }
            if (pid > 0)
                children_.push_back(pid);
        }
    }
    ~BusyCores() {
        for (const pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::vector<pid_t> children_;
};

// 100 logins at once; how many succeeded, and the seconds until the last.
std::pair<int, double> Storm(const std::string& url) {
    std::atomic<int> succeeded{0};
    std::vector<std::thread> clients;
    const auto start = bench::Clock::now();
    for (int i = 0; i < kStormLogins; ++i)
        clients.emplace_back([&, i] {
            bench::Client client;
            try {
                client.Fetch(url, LoginBody(UserName(i)));
                if (LoggedIn(client))
                    ++succeeded;
            } catch (const std::exception&) {
            }
        });
    for (auto& client : clients)
        client.join();
    return {succeeded.load(), bench::SecondsSince(start)};
}

void BusyCoreFigures(const std::string& database, const char* suffix) {
    bench::BenchServer server(Credentials::Cost::Interactive, kStormLogins + 20, database,
                              Rules(false));
    const std::string hash = server.credentials.Hash("pw");
    for (int i = 0; i < kStormLogins; ++i)
        server.store->CreateUser(UserName(i), hash, false);
    const auto quiet = Storm(server.Url());
    std::pair<int, double> busy;
    {
        const BusyCores cores;
        busy = Storm(server.Url());
    }
    std::printf("busy-core-logins-ok%s: %d\n", suffix, busy.first);
    std::printf("quiet-logins-ok%s: %d\n", suffix, quiet.first);
    std::printf("busy-core-storm-seconds%s: %.2f\n", suffix, busy.second);
    std::printf("busy-core-storm-ratio%s: %.2f\n", suffix, busy.second / quiet.second);
}

} // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    try {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        std::vector<std::pair<std::string, const char*>> stores = {{"", ""}};
        if (auto* cluster = bench::Cluster())
            stores.emplace_back(cluster->NewDatabase(), "-postgres");
        for (const auto& [database, suffix] : stores) {
            if (only.empty() || only == "victim")
                VictimFigures(database, suffix);
            if (only.empty() || only == "busy-core")
                BusyCoreFigures(database, suffix);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorel_bench_server_hashing: %s\n", e.what());
        return 1;
    }
    return 0;
}
