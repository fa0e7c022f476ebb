// The server on a PostgreSQL server under pressure: few connection slots for
// several processes, a long lock, a burst, a restart. Each request gets an
// answer or "busy", never an internal error or a cut reply.
#include "PgTestCluster.h"
#include "ServerProgram.h"
#include "ServerTestSupport.h"
#include "server/PgConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace vorel;
using namespace vorel::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* kBusy = "服务器繁忙，请稍后再试";
// A request that reads the database every time (the newest release).
constexpr const char* kCheck = "ActionName=CHECK_VERSION&ClientVersion=1";

std::string PostTo(const std::string& root, const std::string& body) {
    HttpClientClass poster;
    MemoryStreamClass request;
    Fill(request, body);
    MemoryStreamClass reply;
    try {
        poster.Post(root + "Vorel/QuorinV7.php", "application/x-www-form-urlencoded", request,
                    reply, nullptr);
    } catch (const Exception& e) {
        return "<failed: " + TextCodec::ToUtf8(e.Message()) + ">";
    }
    return WordOf(Bytes(reply));
}

// How often each answer came ("" for success), safe to count from threads.
struct Answers {
    std::mutex mutex;
    std::map<std::string, int> counts;

    void Add(const std::string& word) {
        std::lock_guard lock(mutex);
        ++counts[word];
    }
    // Every answer that is neither a success nor "busy".
    std::string Wrong() {
        std::lock_guard lock(mutex);
        std::string wrong;
        for (const auto& [word, count] : counts)
            if (!word.empty() && word != kBusy)
                wrong += word + " x" + std::to_string(count) + "\n";
        return wrong;
    }
    int Of(const std::string& word) {
        std::lock_guard lock(mutex);
        return counts[word];
    }
};

std::string Log(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Backends(const std::string& database, const char* application) {
    const std::string rows =
        PgRows(database, ("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                          "current_database() AND application_name = '" +
                          std::string(application) + "'")
                             .c_str());
    return std::atoi(rows.c_str());
}

PgStore::Options Quick() {
    PgStore::Options options;
    options.rememberRows = true;
    options.pool.connectionWait = 300ms;
    options.pool.lockTimeout = 500ms;
    options.pool.statementTimeout = 1000ms;
    return options;
}

// Four processes on a server with 17 slots (20 less 3 for superusers), 48
// clients at once: each process opens only its share, so no connection is
// refused.
TEST(PgPressureTest, ProcessesOnFewSlotsShareThemAndAnswerEveryRequest) {
    PgTestCluster cluster(0, 20);
    const std::string database = cluster.NewDatabase();
    TempDir dir;
    std::vector<std::unique_ptr<ServerProgram>> processes;
    const auto start = [&](size_t index) {
        const std::string log = dir.File("log" + std::to_string(index));
        processes.push_back(std::make_unique<ServerProgram>(
            std::vector<std::string>{VOREL_SERVER_PROGRAM, "serve", "--db", database, "--listen",
                                     "127.0.0.1:0", "--file-cache-mb", "0", "--processes", "4"},
            log));
        ASSERT_TRUE(processes.back()->Listening()) << Log(log);
        // The next one counts it by its listening connection.
        ASSERT_TRUE(Soon([&] {
            return Backends(database, "vorel-row-listener") == static_cast<int>(index + 1);
        }));
    };
    for (size_t i = 0; i < 4; ++i)
        start(i);
    EXPECT_NE(Log(dir.File("log0")).find("opens at most 3 plus one that listens"),
              std::string::npos)
        << Log(dir.File("log0"));

    Answers answers;
    std::vector<std::thread> clients;
    for (size_t c = 0; c < 48; ++c)
        clients.emplace_back([&, c] {
            for (size_t i = 0; i < 10; ++i)
                answers.Add(PostTo(processes[(c + i) % 4]->Root(), kCheck));
        });
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(answers.Wrong(), "");
    EXPECT_EQ(answers.Of(""), 480);

    // A fifth process is one more than the others allowed for: it says so.
    start(4);
    EXPECT_NE(Log(dir.File("log4")).find("Warning: 5 server processes"), std::string::npos)
        << Log(dir.File("log4"));
}

TEST(PgPressureTest, ALockHeldLongerThanTheTimeoutsIsAnsweredBusy) {
    PgStore::Options options = Quick();
    options.pool.maxConnections = 2;
    ServerFixture server(PgTestCluster::Shared().NewDatabase(), options);
    PgConnection holder(server.database);
    {
        PgTransaction held(holder);
        holder.Exec("LOCK TABLE releases IN ACCESS EXCLUSIVE MODE");
        // Two wait for the lock on the pool's two connections, the others
        // for a connection.
        auto answered = std::async(std::launch::async, [&] {
            std::vector<std::future<std::string>> replies;
            for (int i = 0; i < 6; ++i)
                replies.push_back(
                    std::async(std::launch::async, [&] { return PostTo(server.Root(), kCheck); }));
            std::string words;
            for (auto& reply : replies)
                words += reply.get() + "\n";
            return words;
        });
        // Answered while the lock is still held.
        ASSERT_EQ(answered.wait_for(8s), std::future_status::ready);
        std::string all;
        for (int i = 0; i < 6; ++i)
            all += std::string(kBusy) + "\n";
        EXPECT_EQ(answered.get(), all);
        held.Commit();
    }
    EXPECT_EQ(PostTo(server.Root(), kCheck), "");
}

TEST(PgPressureTest, APoolGivesBackTheConnectionsOfABurst) {
    PgStore::Options options = Quick();
    options.pool.maxConnections = 6;
    options.pool.lockTimeout = 5000ms;
    options.pool.statementTimeout = 5000ms;
    options.pool.idleTimeout = 200ms;
    ServerFixture server(PgTestCluster::Shared().NewDatabase(), options);
    PgConnection holder(server.database, "vorel-test-holder");
    std::vector<std::future<bool>> reads;
    {
        // Six reads at once, each on a connection of its own.
        PgTransaction held(holder);
        holder.Exec("LOCK TABLE releases IN ACCESS EXCLUSIVE MODE");
        for (int i = 0; i < 6; ++i)
            reads.push_back(
                std::async(std::launch::async, [&] { return !server.store->LatestRelease(); }));
        EXPECT_TRUE(Soon([&] { return Backends(server.database, "vorel-server") == 6; }))
            << Backends(server.database, "vorel-server");
        held.Commit();
    }
    for (auto& read : reads)
        EXPECT_TRUE(read.get());
    // Nothing more is asked: the idle connections go all the same.
    EXPECT_TRUE(Soon([&] { return Backends(server.database, "vorel-server") == 0; }))
        << Backends(server.database, "vorel-server");
    EXPECT_EQ(PostTo(server.Root(), kCheck), "");
}

TEST(PgPressureTest, ARestartOrAStopOfTheDatabaseServerIsAnsweredBusy) {
    PgTestCluster cluster;
    PgStore::Options options = Quick();
    options.pool.connectionWait = 1000ms;
    ServerFixture server(cluster.NewDatabase(), options);
    ASSERT_EQ(PostTo(server.Root(), kCheck), "");
    Answers answers;
    std::atomic<bool> over{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&] {
            while (!over)
                answers.Add(PostTo(server.Root(), kCheck));
        });
    std::this_thread::sleep_for(300ms);
    cluster.Restart();
    std::this_thread::sleep_for(300ms);
    cluster.Stop();
    EXPECT_EQ(PostTo(server.Root(), kCheck), kBusy);
    cluster.Start();
    EXPECT_TRUE(Soon([&] { return PostTo(server.Root(), kCheck).empty(); }));
    over = true;
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(answers.Wrong(), "");
    EXPECT_GT(answers.Of(kBusy), 0);
    EXPECT_GT(answers.Of(""), 0);
}

// A download whose first bytes cannot be read (here: a lock on the chunks
// longer than the lock timeout) is refused with a word before the reply's
// headers go out, not cut after them. The file is larger than the file
// cache, so it is always read from the database.
TEST(PgPressureTest, ADownloadThatCannotBeReadIsRefusedNotCut) {
    TempDir cache;
    PgStore::Options options = Quick();
    options.fileCacheBytes = 64 << 10;
    options.fileCacheDirectory = cache.Path() / "copies";
    ServerFixture server(PgTestCluster::Shared().NewDatabase(), options);
    // Bytes that do not compress: stored larger than the cache.
    std::string bytes(100'000, '\0');
    std::mt19937 random(3);
    for (char& c : bytes)
        c = static_cast<char>(random());
    server.store->PutFile(ServerStore::FileKind::Audio, 1, Compress(bytes));
    auto client = server.NewUser("alice");
    const auto download = [&] {
        MemoryStreamClass served;
        const std::string word =
            Raised([&] { client->DownloadByID("t", "30", "1", "../../db/", served); });
        if (word != "<nothing raised>")
            return word;
        return Bytes(served) == bytes ? std::string("<whole>") : std::string("<other bytes>");
    };
    ASSERT_EQ(download(), "<whole>");
    PgConnection holder(server.database);
    {
        PgTransaction held(holder);
        holder.Exec("LOCK TABLE file_chunks IN ACCESS EXCLUSIVE MODE");
        auto refused = std::async(std::launch::async, download);
        ASSERT_EQ(refused.wait_for(8s), std::future_status::ready);
        EXPECT_EQ(refused.get(), kBusy);
        held.Commit();
    }
    EXPECT_EQ(download(), "<whole>");
}

} // namespace
