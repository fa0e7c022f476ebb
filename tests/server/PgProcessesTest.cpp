// Real vorel-server processes on one PostgreSQL database, as behind a proxy.
#include "ServerProgram.h"
#include "ServerTestSupport.h"
#include "lesson/InfoListClass1.h"
#include "net/ArticleListClass.h"
#include "net/ForumListClass.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <thread>

using namespace vorel;
using namespace vorel::test;

namespace {

// Two processes sharing a cache folder, as on one machine; with demo, the
// first adds the demo set before the second starts.
template <bool kDemo> class Processes : public ::testing::Test {
protected:
    std::vector<std::string> Serve(bool demo = false) const {
        std::vector<std::string> arguments = {
            VOREL_SERVER_PROGRAM, "serve",       "--db",         database,
            "--listen",           "127.0.0.1:0", "--file-cache", cache.File("copies")};
        if (demo)
            arguments.emplace_back("--demo");
        return arguments;
    }
    // Polls a one-value query until it returns want, for at most 30 s.
    bool Await(const char* sql, const std::string& want) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (PgRows(database, sql) != want + "\n") {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    TempDir cache;
    std::string database = PgTestCluster::Shared().NewDatabase();
    ServerProgram first{Serve(kDemo)};
    ServerProgram second{Serve()};
    ZLibClass zlib;
};

using PgProcessesTest = Processes<false>;
using PgProcessesDemoTest = Processes<true>;

TEST_F(PgProcessesTest, FailedLoginsOnOneProcessHoldTheNameBackOnTheOther) {
    ASSERT_TRUE(first.Listening() && second.Listening()) << first.Printed() << second.Printed();
    NetClass(zlib, first.Root()).RegisterUser("alice", "pw");
    // The name's free failures (five), spread over both processes.
    for (int i = 0; i < 5; ++i) {
        NetClass client(zlib, (i % 2 ? second : first).Root());
        EXPECT_EQ(Raised([&] { client.Authenticate("alice", "wrong"); }), "用户名或密码错误") << i;
    }
    for (const ServerProgram* program : {&second, &first}) {
        NetClass client(zlib, program->Root());
        EXPECT_EQ(Raised([&] { client.Authenticate("alice", "pw"); }), "尝试次数过多，请稍后再试");
    }
    // Another name from the same address is not held back.
    NetClass other(zlib, second.Root());
    other.RegisterUser("bob", "pw");
    EXPECT_EQ(Raised([&] { other.Authenticate("bob", "pw"); }), "<nothing raised>");
}

TEST_F(PgProcessesTest, AProcessKilledDuringAnUploadLeavesNothingHalfVisible) {
    ASSERT_TRUE(first.Listening() && second.Listening()) << first.Printed() << second.Printed();
    std::ifstream in(std::string(VOREL_AUDIO_FIXTURES) + "/cbr44-stereo.mp3", std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    NetClass alice(zlib, first.Root());
    alice.RegisterUser("alice", "pw");
    const int32_t lesson = alice.AddCatalog("a.info", "a.mp3");
    const std::string id = std::to_string(lesson);
    MemoryStreamClass upload;
    Fill(upload, kept);
    alice.Upload("t", "30", id, "../../db/", upload);

    // A recording followed by megabytes that do not compress: stored in
    // several chunks, so the write's transaction lasts a while.
    std::string large = kept;
    std::mt19937 random(5);
    for (int i = 0; i < 6 << 20; ++i)
        large.push_back(static_cast<char>(random()));
    auto uploading = std::async(std::launch::async, [&] {
        MemoryStreamClass stream;
        Fill(stream, large);
        return Raised([&] { alice.Upload("t", "30", id, "../../db/", stream); });
    });
    // Killed while its transaction has written chunks but not committed.
    ASSERT_TRUE(Await("SELECT count(*) > 0 FROM pg_stat_activity WHERE datname = "
                      "current_database() AND xact_start IS NOT NULL AND query LIKE "
                      "'INSERT INTO file_chunks%' AND pid <> pg_backend_pid()",
                      "t"));
    first.Signal(SIGKILL);
    first.Wait();
    EXPECT_NE(uploading.get(), "<nothing raised>");
    // The database ends the dead connection's transaction.
    ASSERT_TRUE(Await("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                      "AND xact_start IS NOT NULL AND pid <> pg_backend_pid()",
                      "0"));

    NetClass elsewhere(zlib, second.Root());
    elsewhere.Authenticate("alice", "pw");
    MemoryStreamClass served;
    elsewhere.DownloadByID("t", "30", id, "../../db/", served);
    EXPECT_EQ(Bytes(served), kept);
    EXPECT_EQ(PgRows(database, "SELECT count(*) FROM file_chunks c WHERE NOT EXISTS (SELECT 1 "
                               "FROM files f WHERE (f.kind, f.id, f.generation) = "
                               "(c.kind, c.id, c.generation)) AND NOT EXISTS (SELECT 1 FROM "
                               "replaced_files r WHERE (r.kind, r.id, r.generation) = "
                               "(c.kind, c.id, c.generation))"),
              "0\n");
    // The surviving process takes the same upload whole.
    Fill(upload, large);
    elsewhere.Upload("t", "30", id, "../../db/", upload);
    elsewhere.DownloadByID("t", "30", id, "../../db/", served);
    EXPECT_EQ(Bytes(served), large);
}

// A learner whose every step goes to the other process, as behind a proxy
// that spreads requests: each process serves what the other stored.
TEST_F(PgProcessesDemoTest, ALearnerMovingBetweenProcessesMeetsOneSystem) {
    ASSERT_TRUE(first.Listening() && second.Listening()) << first.Printed() << second.Printed();
    bool onFirst = false;
    std::string password = "pw";
    const auto next = [&] {
        onFirst = !onFirst;
        auto client = std::make_unique<NetClass>(zlib, (onFirst ? first : second).Root());
        client->Authenticate("learner", password);
        return client;
    };
    NetClass(zlib, first.Root()).RegisterUser("learner", password);

    auto a = next();
    MemoryStreamClass catalog;
    a->DownloadByID("t", "10", "1", "../../db/", catalog);
    EXPECT_GT(catalog.GetSize(), 50);
    a->PostTopic(0, "Hello", "Opening post");

    auto b = next();
    ForumListClass topics;
    b->GetTopics(0, topics);
    ASSERT_GE(topics.Count(), 3); // the demo's two and this one
    EXPECT_EQ(topics.At(0)->Title, "Hello");
    const std::string thread = topics.At(0)->ThreadID;
    b->PostReply(thread, "A reply");

    auto c = next();
    ArticleListClass articles;
    c->GetReplies(0, thread, articles);
    ASSERT_EQ(articles.Count(), 2);
    EXPECT_EQ(articles.At(1)->Content, "A reply");
    const int32_t lesson = c->AddCatalog("mine.info", "mine.mp3");
    InfoListClass1 info;
    info.AddParagraph(nullptr, "s", 0, 10'000'000, "Sentence.", Local("翻译"));
    MemoryStreamClass upload;
    info.SaveToStream(upload, nullptr);
    const std::string infoBytes = Bytes(upload);
    upload.SetPosition(0);
    c->Upload("t", "20", std::to_string(lesson), "../../db/", upload);

    auto d = next();
    EXPECT_TRUE(d->CheckRights(std::to_string(lesson)));
    MemoryStreamClass served;
    d->DownloadByID("t", "20", std::to_string(lesson), "../../db/", served);
    EXPECT_EQ(Bytes(served), infoBytes);
    MemoryStreamClass audio;
    d->DownloadByID("t", "30", "1", "../../db/", audio);
    EXPECT_GT(audio.GetSize(), 10000);
    int32_t index = -1;
    std::string bulletin;
    ASSERT_TRUE(d->GetBulletin(index, bulletin, true));
    EXPECT_FALSE(bulletin.empty());

    auto e = next();
    // The other process sends the same recording (the copy the first made).
    MemoryStreamClass again;
    e->DownloadByID("t", "30", "1", "../../db/", again);
    EXPECT_EQ(Bytes(again), Bytes(audio));
    e->ChangePassword(password, "new");
    // The old password no longer works on the other process; the new one does.
    NetClass stale(zlib, second.Root());
    EXPECT_EQ(Raised([&] { stale.Authenticate("learner", password); }), "用户名或密码错误");
    password = "new";
    EXPECT_TRUE(next()->IsLoggedIn());
}

} // namespace
