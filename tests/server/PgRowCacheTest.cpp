#include "PgTestCluster.h"
#include "ServerTestSupport.h"
#include "server/PgConnection.h"
#include "server/PgStore.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace vorel;
using namespace vorel::test;

namespace {

using FileKind = ServerStore::FileKind;
using namespace std::chrono_literals;

constexpr int64_t kIdleMs = 100'000;
constexpr int64_t kNowMs = 1'000'000;

PgStore::Options Remembering(const TempDir& dir, const char* name) {
    PgStore::Options options;
    options.rememberRows = true;
    options.fileCacheBytes = int64_t{64} << 20;
    options.fileCacheDirectory = dir.Path() / name;
    return options;
}

// Two server processes on one database, each remembering rows. Soon() looks
// for ten seconds: far less than the half minute after which a remembered row
// is read again anyway.
// (Public, for the table of cases.)
class PgRowCacheTest : public ::testing::Test {
public:
    PgRowCacheTest() {
        EXPECT_TRUE(first.RemembersRows(10s) && second.RemembersRows(10s));
        alice = *first.CreateUser("alice", "hash", false);
        first.AddSession("s1", alice, kNowMs);
        first.PutFile(FileKind::Audio, 4, "old bytes");
        // The second process reads both once and then remembers them.
        EXPECT_TRUE(SessionUser());
        EXPECT_EQ(Sent(), "old bytes");
        // What the start logged (the pool's size) is not these tests' concern.
        std::lock_guard lock(logMutex);
        logged.clear();
    }

    std::optional<ServerStore::User> SessionUser() {
        return second.SessionUser("s1", kNowMs + 1, kIdleMs);
    }
    std::string Sent() {
        const auto source = second.OpenFile(FileKind::Audio, 4);
        return source ? ReadAll(*source) : "<no file>";
    }
    void Sql(const char* sql) {
        PgConnection admin(database);
        admin.Exec(sql);
    }

    TempDir dir;
    std::string database = PgTestCluster::Shared().NewDatabase();
    PgStore first{database, Remembering(dir, "first")};
    std::mutex logMutex;
    std::vector<std::string> logged; // the second process's log
    PgStore second{database, Logging(Remembering(dir, "second"))};
    int64_t alice = 0;

private:
    PgStore::Options Logging(PgStore::Options options) {
        options.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            logged.push_back(line);
        };
        return options;
    }
};

TEST_F(PgRowCacheTest, WhatAnotherProcessChangesIsForgotten) {
    const struct {
        const char* change;
        std::function<void(PgRowCacheTest&)> make;
        std::function<bool(PgRowCacheTest&)> seen;
    } cases[] = {
        {"sessions dropped", [](auto& t) { t.first.DropUserSessions(t.alice); },
         [](auto& t) { return !t.SessionUser(); }},
        {"made an administrator", [](auto& t) { t.first.SetAdmin(t.alice, true); },
         [](auto& t) { return t.SessionUser() && t.SessionUser()->Admin; }},
        {"password changed", [](auto& t) { t.first.SetPassword(t.alice, "new hash"); },
         [](auto& t) { return t.SessionUser() && t.SessionUser()->PasswordHash == "new hash"; }},
        {"file replaced", [](auto& t) { t.first.PutFile(FileKind::Audio, 4, "new bytes"); },
         [](auto& t) { return t.Sent() == "new bytes"; }},
        // By hand in the database: the triggers see every write.
        {"session deleted by hand", [](auto& t) { t.Sql("DELETE FROM sessions"); },
         [](auto& t) { return !t.SessionUser(); }},
        {"files emptied by hand", [](auto& t) { t.Sql("TRUNCATE files"); },
         [](auto& t) { return t.Sent() == "<no file>"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        PgRowCacheTest& t = *this;
        ASSERT_TRUE(t.SessionUser());
        ASSERT_EQ(t.Sent(), "old bytes");
        c.make(t);
        EXPECT_TRUE(Soon([&] { return c.seen(t); }));
        // Back to the start for the next case.
        Sql("DELETE FROM sessions; DELETE FROM files;"
            "UPDATE users SET admin = false, password = 'hash'");
        first.AddSession("s1", alice, kNowMs);
        first.PutFile(FileKind::Audio, 4, "old bytes");
        ASSERT_TRUE(Soon([&] { return t.SessionUser() && t.Sent() == "old bytes"; }));
    }
}

TEST_F(PgRowCacheTest, AProcessSeesItsOwnWritesAtOnce) {
    // Without the triggers only the process's own forgetting is left.
    Sql("ALTER TABLE sessions DISABLE TRIGGER USER; ALTER TABLE users DISABLE TRIGGER USER;"
        "ALTER TABLE files DISABLE TRIGGER USER");
    second.SetAdmin(alice, true);
    ASSERT_TRUE(SessionUser());
    EXPECT_TRUE(SessionUser()->Admin);
    second.SetQuestions(alice, {"q1", "q2", "q3"}, {"a1", "a2", "a3"});
    EXPECT_EQ(SessionUser()->Questions[2], "q3");
    second.SetPassword(alice, "new hash");
    EXPECT_EQ(SessionUser()->PasswordHash, "new hash");
    second.PutFile(FileKind::Audio, 4, "new bytes");
    EXPECT_EQ(Sent(), "new bytes");
    second.DropUserSessions(alice);
    EXPECT_FALSE(SessionUser());
    // A session number met again belongs to whoever was given it last.
    const int64_t bob = *second.CreateUser("bob", "hash", false);
    first.AddSession("s1", alice, kNowMs);
    EXPECT_EQ(SessionUser()->Id, alice);
    second.AddSession("s1", bob, kNowMs);
    EXPECT_EQ(SessionUser()->Id, bob);
}

TEST_F(PgRowCacheTest, RememberedRowsNeedNoQuery) {
    // Another transaction holds the tables: a query on them waits.
    PgConnection holder(database);
    PgTransaction held(holder);
    holder.Exec("LOCK TABLE sessions, users, files IN ACCESS EXCLUSIVE MODE");
    auto remembered = std::async(
        std::launch::async, [&] { return SessionUser().has_value() && Sent() == "old bytes"; });
    ASSERT_EQ(remembered.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(remembered.get());
    auto unknown = std::async(
        std::launch::async, [&] { return second.SessionUser("s2", kNowMs, kIdleMs).has_value(); });
    EXPECT_EQ(unknown.wait_for(300ms), std::future_status::timeout);
    held.Commit();
    EXPECT_FALSE(unknown.get());

    // A session not used for a tenth of the idle time is read again, so that
    // its time is refreshed in the database.
    constexpr int64_t later = kNowMs + kIdleMs / 5;
    PgTransaction again(holder);
    holder.Exec("LOCK TABLE sessions IN ACCESS EXCLUSIVE MODE");
    auto stale =
        std::async(std::launch::async, [&] { return second.SessionUser("s1", later, kIdleMs); });
    EXPECT_EQ(stale.wait_for(300ms), std::future_status::timeout);
    again.Commit();
    EXPECT_TRUE(stale.get());
    EXPECT_EQ(PgRows(database, "SELECT seen FROM sessions"), std::to_string(later) + "\n");
}

TEST_F(PgRowCacheTest, ALostNotificationConnectionForgetsEverything) {
    // Changes made while a process cannot hear of them, as when its
    // connection is cut: nothing it remembered before may be used again.
    Sql("ALTER TABLE sessions DISABLE TRIGGER USER; ALTER TABLE files DISABLE TRIGGER USER");
    first.DropUserSessions(alice);
    first.PutFile(FileKind::Audio, 4, "new bytes");
    ASSERT_TRUE(SessionUser());
    EXPECT_EQ(PgRows(database, "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                               "WHERE application_name = 'vorel-row-listener' "
                               "AND datname = current_database()"),
              "2\n");
    EXPECT_TRUE(Soon([&] { return !SessionUser() && Sent() == "new bytes"; }));
    // It listens again, and what it remembered before is gone for good.
    EXPECT_TRUE(second.RemembersRows(10s));
    EXPECT_FALSE(SessionUser());
    EXPECT_EQ(Sent(), "new bytes");
    // The log says so once, and once that it is over.
    std::lock_guard lock(logMutex);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("read from the database for every request"), std::string::npos);
    EXPECT_NE(logged[1].find("is back"), std::string::npos);
}

// The listening connections' server processes, stopped (not ended) until
// the object goes: the connections look alive and carry nothing.
class StoppedListeners {
public:
    explicit StoppedListeners(const std::string& database) {
        std::istringstream pids(PgRows(database, "SELECT pid FROM pg_stat_activity WHERE "
                                                 "application_name = 'vorel-row-listener' "
                                                 "AND datname = current_database()"));
        for (pid_t pid = 0; pids >> pid;)
            if (::kill(pid, SIGSTOP) == 0)
                stopped_.push_back(pid);
    }
    ~StoppedListeners() {
        for (const pid_t pid : stopped_)
            ::kill(pid, SIGCONT);
    }
    StoppedListeners(const StoppedListeners&) = delete;
    StoppedListeners& operator=(const StoppedListeners&) = delete;
    size_t Count() const { return stopped_.size(); }

private:
    std::vector<pid_t> stopped_;
};

TEST_F(PgRowCacheTest, AStalledNotificationConnectionIsNoticedWithinTwoSeconds) {
    {
        const StoppedListeners stopped(database);
        ASSERT_EQ(stopped.Count(), 2u);
        // A password change on the first process ends alice's sessions: the
        // second hears nothing, and must stop trusting what it remembers.
        first.SetPassword(alice, "new hash");
        first.DropUserSessions(alice);
        const auto changed = std::chrono::steady_clock::now();
        while (SessionUser() && std::chrono::steady_clock::now() - changed < 10s)
            std::this_thread::sleep_for(10ms);
        const auto took = std::chrono::steady_clock::now() - changed;
        // Two seconds of silence, and some room for a busy machine; a
        // remembered session would otherwise last half a minute.
        EXPECT_LT(took, 4s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                            << " ms";
        EXPECT_FALSE(SessionUser());
        // A new connection listens meanwhile: news flows again.
        EXPECT_TRUE(second.RemembersRows(10s));
        first.AddSession("s1", alice, kNowMs);
        ASSERT_TRUE(Soon([&] { return SessionUser().has_value(); }));
        first.SetAdmin(alice, true);
        EXPECT_TRUE(Soon([&] { return SessionUser() && SessionUser()->Admin; }));
    }
    std::lock_guard lock(logMutex);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("no heartbeat"), std::string::npos) << logged[0];
    EXPECT_NE(logged[1].find("is back"), std::string::npos);
}

} // namespace
