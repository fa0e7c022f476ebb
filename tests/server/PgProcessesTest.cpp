// Real vorel-server processes on one PostgreSQL database, as behind a proxy.
#include "ServerProgram.h"
#include "ServerTestSupport.h"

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

class PgProcessesTest : public ::testing::Test {
protected:
    static std::vector<std::string> Serve(const std::string& database) {
        return {VOREL_SERVER_PROGRAM, "serve", "--db", database, "--listen", "127.0.0.1:0"};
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

    std::string database = PgTestCluster::Shared().NewDatabase();
    ServerProgram first{Serve(database)};
    ServerProgram second{Serve(database)};
    ZLibClass zlib;
};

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

} // namespace
