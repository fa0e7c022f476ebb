#include "server/PgStore.h"
#include "PgTestCluster.h"
#include "ServerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

using namespace vorel;
using namespace vorel::test;

namespace {

using FileKind = ServerStore::FileKind;

std::string FileAt(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Pattern(size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + static_cast<char>(i % 251));
    return bytes;
}

// Two stores on one database stand for two server processes.
class PgStoreTest : public ::testing::Test {
protected:
    std::string database = PgTestCluster::Shared().NewDatabase();
    PgStore first{database};
    PgStore second{database};
};

TEST_F(PgStoreTest, FilesOfManyChunksComeBackWholeFromEitherProcess) {
    // Sizes around the chunk boundary and an empty file.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{1} << 20, (size_t{5} << 19) + 3}) {
        SCOPED_TRACE(size);
        const std::string bytes = Pattern(size, static_cast<char>(size % 7));
        first.PutFile(FileKind::Audio, 5, bytes);
        EXPECT_EQ(second.ReadFile(FileKind::Audio, 5), bytes);
        const auto path = second.FilePath(FileKind::Audio, 5);
        ASSERT_TRUE(path);
        EXPECT_EQ(FileAt(*path), bytes);
    }
    // Only the newest version's chunks are kept.
    EXPECT_EQ(PgRows(database, "SELECT count(DISTINCT generation) FROM file_chunks"), "1\n");
    EXPECT_EQ(second.FilePath(FileKind::Audio, 6), std::nullopt);
    EXPECT_EQ(second.ReadFile(FileKind::Info, 5), std::nullopt);
}

TEST_F(PgStoreTest, ReadersSeeTheOldOrTheNewFileNeverAMixture) {
    const std::string a = Pattern((size_t{3} << 20) + 11, 'a');
    const std::string b = Pattern((size_t{3} << 20) + 11, 'b');
    first.PutFile(FileKind::Info, 9, a);
    std::atomic<bool> done{false};
    auto writer = std::async(std::launch::async, [&] {
        for (int i = 0; i < 6; ++i)
            first.PutFile(FileKind::Info, 9, i % 2 ? a : b);
        done = true;
    });
    int reads = 0;
    while (!done || reads == 0) {
        const auto bytes = second.ReadFile(FileKind::Info, 9);
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(*bytes == a || *bytes == b) << "a read of " << bytes->size() << " bytes";
        const auto path = second.FilePath(FileKind::Info, 9);
        ASSERT_TRUE(path);
        const std::string sent = FileAt(*path);
        // The cached copy may be replaced by a newer one between the two calls.
        ASSERT_TRUE(sent.empty() || sent == a || sent == b);
        ++reads;
    }
    writer.get();
}

TEST_F(PgStoreTest, TheCatalogLockHoldsAcrossProcesses) {
    auto held = first.LockCatalog();
    std::atomic<bool> taken{false};
    auto other = std::async(std::launch::async, [&] {
        const auto lock = second.LockCatalog();
        taken = true;
    });
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_FALSE(taken);
    held.reset();
    other.get();
    EXPECT_TRUE(taken);
}

TEST_F(PgStoreTest, SessionsViewsAndUsersAreSharedByTheProcesses) {
    const auto alice = first.CreateUser("alice", "h", false);
    ASSERT_TRUE(alice);
    // A look-alike name is taken in the other process too.
    EXPECT_EQ(second.CreateUser("ALICE", "h", false), std::nullopt);
    first.AddSession("s1", *alice, 1000);
    EXPECT_EQ(second.UseSession("s1", 2000, 60'000), alice);
    EXPECT_EQ(second.SessionProvenMs("s1"), 1000);
    // A use refreshes the session for the other process as well.
    EXPECT_EQ(second.UseSession("s1", 50'000, 60'000), alice);
    EXPECT_EQ(first.UseSession("s1", 100'000, 60'000), alice);
    second.DropUserSessions(*alice);
    EXPECT_EQ(first.UseSession("s1", 100'001, 60'000), std::nullopt);

    const int64_t topic = first.AddTopic(0, "t", "alice", "c", "now");
    ASSERT_TRUE(second.ReadTopic(topic, 0, 10));
    ASSERT_TRUE(first.ReadTopic(topic, 0, 10));
    EXPECT_EQ(second.ListTopics(0, 10).at(0).Views, 2);
    EXPECT_FALSE(second.ReadTopic(topic + 1, 0, 10));
    EXPECT_FALSE(second.AddReply(topic + 1, "a", "b", "c"));
}

TEST_F(PgStoreTest, AReleaseIsOfferedOnlyWithItsPackage) {
    const std::string package = Pattern(size_t{2} << 20, 'p');
    const int64_t id = first.AddRelease(7, "0.1.7", package);
    const auto latest = second.LatestRelease();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->Id, id);
    EXPECT_EQ(latest->Label, "0.1.7");
    EXPECT_EQ(second.ReadFile(FileKind::Release, id), package);
}

size_t CacheFolders() {
    size_t count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        count += entry.path().filename().string().rfind("vorel-server-cache-", 0) == 0;
    return count;
}

TEST(PgStoreConnectionTest, AnUnreachableDatabaseIsAClearErrorAndLeavesNothing) {
    const size_t folders = CacheFolders();
    const auto word = Raised(
        [] { PgStore store("host=127.0.0.1 port=1 user=vorel dbname=none connect_timeout=2"); });
    EXPECT_NE(word.find("Cannot connect to PostgreSQL"), std::string::npos) << word;
    EXPECT_EQ(CacheFolders(), folders);
}

} // namespace
