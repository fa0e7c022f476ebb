/*
 * Tests of the SQLite store under the real server. They cover reads served while another
 * connection holds the write lock, views and session times reaching the file in timed batches,
 * behaviour once the file hits its size limit, and PendingWrites' batch bookkeeping on its own.
 * LogLines gathers log lines from server threads under a mutex. OtherConnection opens the same
 * database through sqlite3 as an outside process would. WaitFor polls because batched writes land
 * only after the store's interval.
 */
#include "ServerTestSupport.h"
#include "net/ArticleListClass.h"
#include "net/ForumListClass.h"
#include "server/PendingWrites.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace vorel;
using namespace vorel::test;

namespace {

// Log lines collected from the server's threads.
class LogLines {
public:
    std::function<void(const std::string&)> Sink() {
        // Lines are appended under the mutex because the sink is called from server threads while
        // the test reads through Contains.
        return [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }
    bool Contains(const std::string& text) const {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    // Mutable so that the const Contains can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A second connection to the store's database, as an administration command
// in another process has.
class OtherConnection {
public:
    explicit OtherConnection(const std::filesystem::path& file) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK)
            throw Exception("cannot open " + file.string());
    }
    ~OtherConnection() { sqlite3_close(db_); }
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;

    void Exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw Exception(sqlite3_errmsg(db_));
    }
    int64_t Number(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
        // Returns -1 when no row comes back, which no count the tests wait for equals.
        const int64_t value =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        return value;
    }

private:
    sqlite3* db_ = nullptr;
};

// Polls every 10 ms for up to ten seconds; a single read at once could run before the store writes
// its batch.
bool WaitFor(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class ServerStorageTest : public ::testing::Test, public ServerFixture {
protected:
    std::filesystem::path DatabaseFile() const { return dir.Path() / "data" / "vorel.sqlite"; }

    std::string FirstThread(NetClass& client) {
        ForumListClass topics;
        client.GetTopics(0, topics);
        // Empty when page 0 has no topics.
        return topics.Count() > 0 ? topics.At(0)->ThreadID : "";
    }
    std::string ViewsOf(NetClass& client, const std::string& thread) {
        ForumListClass topics;
        client.GetTopics(0, topics);
        for (int32_t i = 0; i < topics.Count(); ++i)
            if (topics.At(i)->ThreadID == thread)
                return topics.At(i)->Views;
        return "<no such topic>";
    }
    // Reads the thread; returns how many articles came.
    int32_t ReadThread(NetClass& client, const std::string& thread) {
        ArticleListClass articles;
        client.GetReplies(0, thread, articles);
        // The first article must be the opening post, so one post and one reply give a count of 2.
        EXPECT_TRUE(articles.Count() > 0 && articles.At(0)->Content == "Opening post");
        return articles.Count();
    }
    // Repeats a write until it is refused; returns the refusal's word.
    static std::string RefusalAfterRepeating(const std::function<void()>& write) {
        std::string refusal = "<nothing raised>";
        // Each filler adds about 4000 bytes, and 200 tries (about 800,000 bytes) go well past the
        // 160 KiB limit set below. The marker comes back if no write was ever refused.
        for (int i = 0; i < 200 && refusal == "<nothing raised>"; ++i)
            refusal = Raised(write);
        return refusal;
    }
};

} // namespace

TEST_F(ServerStorageTest, ReadersNeverWaitForAWriter) {
    auto alice = NewUser("alice");
    alice->PostTopic(0, "Hello", "Opening post");
    const std::string thread = FirstThread(*alice);
    alice->PostReply(thread, "First reply");
    const int32_t lesson = alice->AddCatalog("a.info", "a.mp3");
    store->PutFile(ServerStore::FileKind::Info, lesson, Compress("lesson bytes"));
    auto bob = NewUser("bob");

    // Another process holds the database's write lock for as long as it likes.
    OtherConnection other(DatabaseFile());
    // BEGIN IMMEDIATE takes SQLite's write lock at once and keeps it until the rollback, so the
    // server can write nothing while the reads below must still answer.
    other.Exec("BEGIN IMMEDIATE");
    other.Exec("INSERT INTO bulletins(text) VALUES('not yet')");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadThread(*bob, thread), 2);
    // Three reads count 3 views while writes are locked out, so the counts are kept in memory
    // rather than written per read.
    EXPECT_EQ(ViewsOf(*bob, thread), "3");
    MemoryStreamClass file;
    bob->DownloadByID("t", "20", std::to_string(lesson), "../../db/", file);
    EXPECT_EQ(Bytes(file), "lesson bytes");
    EXPECT_FALSE(bob->CheckRights(std::to_string(lesson)));
    int32_t index = -1;
    std::string text;
    EXPECT_TRUE(bob->GetBulletin(index, text, true));
    EXPECT_EQ(TextCodec::ToUtf8(text), "暂无公告");
    other.Exec("ROLLBACK");
}

TEST_F(ServerStorageTest, ViewsAndSessionTimesReachTheDiskInBatches) {
    Stop();
    // The store options take effect only at Start.
    storage.batchInterval = std::chrono::milliseconds(20);
    Start();
    auto alice = NewUser("alice");
    alice->PostTopic(0, "Hello", "Opening post");
    const std::string thread = FirstThread(*alice);
    for (int i = 0; i < 3; ++i)
        ReadThread(*alice, thread);
    OtherConnection other(DatabaseFile());
    const std::string views = "SELECT views FROM topics WHERE id = " + thread;
    EXPECT_TRUE(WaitFor([&] { return other.Number(views) == 3; })) << other.Number(views);
    EXPECT_EQ(ViewsOf(*alice, thread), "3");

    // A session used after a while is refreshed on the disk, so it outlives
    // its first idle period, also across a restart.
    clock.Advance(40'000);
    ReadThread(*alice, thread);
    const std::string seen = "SELECT MAX(seen) FROM sessions";
    EXPECT_TRUE(WaitFor([&] { return other.Number(seen) == clock.NowMs(); }));
    // The port is reused because alice's client was built with the old root URL.
    http.port = server->Port();
    Restart();
    clock.Advance(40'000);
    // 4 is the three earlier reads plus the one after the clock moved; these are carried over the
    // restart.
    EXPECT_EQ(ViewsOf(*alice, thread), "4");
    // Views counted just before the store closes are written as it closes.
    ReadThread(*alice, thread);
    Stop();
    // No WaitFor is needed: Stop destroys the store, which writes the pending views as it closes.
    EXPECT_EQ(other.Number(views), 5);
}

TEST_F(ServerStorageTest, AFullDatabaseSaysSoWhileLoginsAndReadingGoOn) {
    LogLines requests;
    LogLines problems;
    Stop();
    // 160 << 10 is 163,840 bytes.
    storage.maxDatabaseBytes = 160 << 10;
    storage.log = problems.Sink();
    http.log = requests.Sink();
    // Logins until the sessions fill the disk: beyond any hash budget.
    settings.nameHashes = {.burst = 1e6, .perMinute = 1e6};
    settings.addressHashes = {.burst = 1e6, .perMinute = 1e6};
    Start();
    auto alice = NewUser("alice");
    NewUser("bob");
    alice->PostTopic(0, "Hello", "Opening post");
    const std::string thread = FirstThread(*alice);

    const std::string full = "服务器存储空间已满";
    ASSERT_EQ(RefusalAfterRepeating([&] { alice->PostTopic(0, "Filler", std::string(4000, 'x')); }),
              full);
    // A write in a transaction reports the same, and the log keeps the cause.
    EXPECT_EQ(RefusalAfterRepeating([&] { alice->PostReply(thread, std::string(4000, 'y')); }),
              full);
    EXPECT_TRUE(requests.Contains("fault: Database: database or disk is full"));
    EXPECT_FALSE(requests.Contains("cannot rollback"));

    // Logins go on until the sessions' own pages are full too, and after.
    std::unique_ptr<NetClass> bob;
    std::string login = "<nothing raised>";
    for (int i = 0; i < 200 && login == "<nothing raised>" &&
                    !problems.Contains("Sessions are kept in memory");
         ++i) {
        // Each try uses a fresh client and so a new session. The loop stops at a failed login, at
        // the log line about sessions kept in memory, or after 200 tries.
        bob = Client();
        login = Raised([&] { bob->Authenticate("bob", "pw"); });
    }
    EXPECT_EQ(login, "<nothing raised>");
    ASSERT_TRUE(problems.Contains("Sessions are kept in memory")) << "the sessions never filled";
    ASSERT_TRUE(bob->IsLoggedIn());
    // The session held in memory works; reading threads counts views.
    ReadThread(*bob, thread);
    ReadThread(*bob, thread);
    EXPECT_EQ(ViewsOf(*bob, thread), "2");
    // The forced batch fails with Full, yet the views stay 2, so counts that could not be written
    // are kept.
    EXPECT_THROW(Sqlite().WriteBatch(), ServerStore::Full);
    EXPECT_EQ(ViewsOf(*bob, thread), "2");
    clock.Advance(40'000);
    ReadThread(*bob, thread);
    EXPECT_EQ(ViewsOf(*bob, thread), "3");
    // Sessions held in memory end like stored ones.
    clock.Advance(61'000);
    EXPECT_EQ(Raised([&] { ReadThread(*bob, thread); }), "登录已过期，请重新登录");
}

TEST(PendingWritesTest, ABatchForgetsOnlyWhatItWrote) {
    // The argument 2 caps held sessions, as the refused third HoldSession shows.
    PendingWrites pending(2);
    pending.CountView(7);
    pending.CountView(7);
    pending.NoteUse("stored", 100);
    ASSERT_TRUE(pending.HoldSession("held", 1, 100));
    ASSERT_TRUE(pending.HoldSession("other", 2, 100));
    EXPECT_FALSE(pending.HoldSession("third", 3, 100));
    // Take snapshots the pending work. Written later removes only what the snapshot held: 2 views
    // taken and 1 added leave 1.
    const PendingWrites::Batch batch = pending.Take();
    // What happens while the batch is written stays for the next one.
    pending.CountView(7);
    pending.NoteUse("stored", 200);
    pending.NoteUse("held", 300);
    pending.Written(batch);
    EXPECT_EQ(pending.ViewsOf(7), 1);
    EXPECT_EQ(pending.LastUse("stored"), 200);
    EXPECT_FALSE(pending.HeldSession("held"));
    // The held session itself is gone, but its use after Take is kept as an ordinary pending use.
    EXPECT_EQ(pending.LastUse("held"), 300);
    // Its only use was in the written batch; an unknown session reports 0.
    EXPECT_EQ(pending.LastUse("other"), 0);

    ASSERT_TRUE(pending.HoldSession("a", 5, 400));
    ASSERT_TRUE(pending.HoldSession("b", 6, 400));
    // Drops only the held sessions of user 5.
    pending.DropUser(5);
    EXPECT_FALSE(pending.HeldSession("a"));
    EXPECT_TRUE(pending.HeldSession("b"));
    // Both b (at 400) and held's last use (at 300) are before 401, so both go.
    pending.DropSessionsSeenBefore(401);
    EXPECT_FALSE(pending.HeldSession("b"));
    EXPECT_EQ(pending.LastUse("held"), 0);
    // Only the view counted after the first Take remains.
    EXPECT_TRUE(pending.Take().views.size() == 1);
}
