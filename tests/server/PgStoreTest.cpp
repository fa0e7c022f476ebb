/*
 * Exercises PgStore with two instances on one fresh database, which stand for two server
 * processes. Files split into chunks come back whole, readers racing a writer see one version, and
 * an opened file keeps reading its version for as long as replaced versions are kept. The catalog
 * lock shuts out the other instance, and users, sessions, topic views and releases are shared. An
 * unreachable server gives a clear error. Most writes go through one instance and the checks
 * through the other, so only state kept in the database lets those checks pass.
 */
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

// Two stores on one database stand for two server processes.
class PgStoreTest : public ::testing::Test {
protected:
    // Each test gets its own database on the shared cluster, so no test sees another's rows.
    std::string database = PgTestCluster::Shared().NewDatabase();
    PgStore first{database};
    PgStore second{database};
};

TEST_F(PgStoreTest, FilesOfManyChunksComeBackWholeFromEitherProcess) {
    // Sizes around the chunk boundary and an empty file.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{1} << 20, (size_t{5} << 19) + 3}) {
        // SCOPED_TRACE labels any failure with the size that caused it.
        SCOPED_TRACE(size);
        // The second argument comes from the size: 0, 1, 4 and 6 for the four sizes.
        const std::string bytes = Pattern(size, static_cast<char>(size % 7));
        // The same id 5 each time, so each iteration also replaces the previous file.
        first.PutFile(FileKind::Audio, 5, bytes);
        EXPECT_EQ(second.ReadFile(FileKind::Audio, 5), bytes);
        const auto source = second.OpenFile(FileKind::Audio, 5);
        ASSERT_TRUE(source);
        // The size is known on opening, before any byte is read.
        EXPECT_EQ(source->Size(), static_cast<int64_t>(size));
        // Pieces that cross slice and chunk boundaries.
        EXPECT_EQ(ReadAll(*source, 300'007), bytes);
    }
    // An id never written opens as null, and a kind never written for an existing id reads as
    // nullopt, so Audio and Info are looked up separately.
    EXPECT_EQ(second.OpenFile(FileKind::Audio, 6), nullptr);
    EXPECT_EQ(second.ReadFile(FileKind::Info, 5), std::nullopt);
}

TEST_F(PgStoreTest, ReadersSeeTheOldOrTheNewFileNeverAMixture) {
    // Both are (3 << 20) + 11 = 3,145,739 bytes, so only their content tells the versions apart.
    const std::string a = Pattern((size_t{3} << 20) + 11, 'a');
    const std::string b = Pattern((size_t{3} << 20) + 11, 'b');
    first.PutFile(FileKind::Info, 9, a);
    std::atomic<bool> done{false};
    // Six replacements alternating b, a, b, a, b, a.
    auto writer = std::async(std::launch::async, [&] {
        for (int i = 0; i < 6; ++i)
            first.PutFile(FileKind::Info, 9, i % 2 ? a : b);
        done = true;
    });
    int reads = 0;
    // Reads until the writer is done, and at least once.
    while (!done || reads == 0) {
        const auto bytes = second.ReadFile(FileKind::Info, 9);
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(*bytes == a || *bytes == b) << "a read of " << bytes->size() << " bytes";
        // Each round checks both a whole read and a streamed download.
        const auto source = second.OpenFile(FileKind::Info, 9);
        ASSERT_TRUE(source);
        const std::string sent = ReadAll(*source);
        ASSERT_TRUE(sent == a || sent == b) << "a download of " << sent.size() << " bytes";
        ++reads;
    }
    writer.get();
}

TEST_F(PgStoreTest, ADownloadReadsItsVersionUntilTheGraceForReplacedFilesIsOver) {
    const std::string a = Pattern((size_t{2} << 20) + 5, 'a');
    const std::string b = Pattern((size_t{2} << 20) + 5, 'b');
    first.PutFile(FileKind::Audio, 3, a);
    // Opened before the replacements; reading 1000 bytes shows the download has begun.
    const auto begun = second.OpenFile(FileKind::Audio, 3);
    ASSERT_TRUE(begun);
    std::string buffer(1000, '\0');
    ASSERT_EQ(begun->Read(0, buffer.data(), buffer.size()), buffer.size());
    // Replaced twice while the download is under way: it reads on in its version.
    first.PutFile(FileKind::Audio, 3, b);
    first.PutFile(FileKind::Audio, 3, a + b);
    // The begun download still yields a in full, while a new opening sees the latest a + b.
    EXPECT_EQ(ReadAll(*begun), a);
    EXPECT_EQ(ReadAll(*second.OpenFile(FileKind::Audio, 3)), a + b);

    // With no grace, a write purges the replaced versions: a download of
    // one fails instead of sending a mixture.
    PgStore::Options options;
    options.replacedFileGrace = std::chrono::seconds(0);
    // A second store on the same database with zero grace, so its writes may purge replaced
    // versions at once.
    PgStore impatient(database, options);
    // Opened on the current a + b version.
    const auto old = impatient.OpenFile(FileKind::Audio, 3);
    ASSERT_TRUE(old);
    impatient.PutFile(FileKind::Audio, 3, b);
    EXPECT_EQ(ReadAll(*impatient.OpenFile(FileKind::Audio, 3)), b);
    // Its first slice came with the opening; the next is gone.
    std::string read(4096, '\0');
    // The first 4096 bytes come from what arrived with the opening, and they match a's prefix
    // because a + b begins with a.
    EXPECT_EQ(old->Read(0, read.data(), read.size()), read.size());
    EXPECT_EQ(read, a.substr(0, read.size()));
    // Offset 1 << 20 (1,048,576) lies past the first slice, in chunks the write purged, so this
    // read must throw.
    EXPECT_NE(Raised([&] { old->Read(int64_t{1} << 20, read.data(), read.size()); }),
              "<nothing raised>");
    impatient.PutFile(FileKind::Audio, 3, a);
    // Only the current version's chunks are left.
    EXPECT_EQ(PgRows(database, "SELECT count(DISTINCT generation) FROM file_chunks"), "1\n");
}

TEST_F(PgStoreTest, TheCatalogLockHoldsAcrossProcesses) {
    // The returned object holds the lock until it is reset or destroyed.
    auto held = first.LockCatalog();
    std::atomic<bool> taken{false};
    auto other = std::async(std::launch::async, [&] {
        const auto lock = second.LockCatalog();
        taken = true;
    });
    // 300 ms without the other thread finishing is taken as proof that it is blocked.
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_FALSE(taken);
    // Releasing the first lock must let the waiting thread through; get() waits for it.
    held.reset();
    other.get();
    EXPECT_TRUE(taken);
}

TEST_F(PgStoreTest, SessionsViewsAndUsersAreSharedByTheProcesses) {
    // CreateUser returns the new user's id, or nullopt when the name is taken.
    const auto alice = first.CreateUser("alice", "h", false);
    ASSERT_TRUE(alice);
    // A look-alike name is taken in the other process too.
    EXPECT_EQ(second.CreateUser("ALICE", "h", false), std::nullopt);
    first.AddSession("s1", *alice, 1000);
    // Used at 2000 ms with a 60,000 ms limit, only 1000 ms after the session was added.
    EXPECT_EQ(second.UseSession("s1", 2000, 60'000), alice);
    EXPECT_EQ(second.SessionProvenMs("s1"), 1000);
    // A use refreshes the session for the other process as well.
    EXPECT_EQ(second.UseSession("s1", 50'000, 60'000), alice);
    // At 100,000 ms the session is 98,000 past the use at 2000, over the limit; it passes only
    // because the use at 50,000 leaves it 50,000 old.
    EXPECT_EQ(first.UseSession("s1", 100'000, 60'000), alice);
    second.DropUserSessions(*alice);
    // At 100,001 ms it is still within its limit, so the drop, not expiry, is what ends it.
    EXPECT_EQ(first.UseSession("s1", 100'001, 60'000), std::nullopt);

    const int64_t topic = first.AddTopic(0, "t", "alice", "c", "now");
    ASSERT_TRUE(second.ReadTopic(topic, 0, 10));
    ASSERT_TRUE(first.ReadTopic(topic, 0, 10));
    // One read through each store, and both count: views 2.
    EXPECT_EQ(second.ListTopics(0, 10).at(0).Views, 2);
    // A topic that does not exist can be neither read nor replied to.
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
    // The package is stored as a Release file under the release's id and is read back through the
    // other store.
    EXPECT_EQ(second.ReadFile(FileKind::Release, id), package);
}

TEST(PgStoreConnectionTest, AnUnreachableDatabaseIsAClearError) {
    // Nothing listens on loopback port 1, and connect_timeout=2 bounds the wait; the constructor
    // has to throw.
    const auto word = Raised(
        [] { PgStore store("host=127.0.0.1 port=1 user=vorel dbname=none connect_timeout=2"); });
    EXPECT_NE(word.find("Cannot connect to PostgreSQL"), std::string::npos) << word;
}

} // namespace
