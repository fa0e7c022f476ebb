/*
 * Runs two server fixtures on one PostgreSQL database and checks that they act as one service: a
 * login made through one server is honoured and ended on the other, catalog uploads racing through
 * both keep all their entries, and downloads racing with file replacements return one whole
 * version. The fixture's constructor points the second server at the first's database.
 * AddToCatalog merges concurrent catalog edits by downloading afresh and retrying whenever the
 * server refuses an upload.
 */
#include "ServerTestSupport.h"
#include "lesson/DirListClass1.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <set>
#include <string>

using namespace vorel;
using namespace vorel::test;

namespace {

// Two servers on one PostgreSQL database, as two processes behind a proxy.
class PgServersTest : public ::testing::Test {
protected:
    PgServersTest() {
        // Stopped before its database is swapped, then started again, so both servers work on the
        // same rows.
        second.Stop();
        second.database = first.database;
        second.Start();
    }

    static void DownloadCatalog(NetClass& client, DirListClass1& catalog) {
        MemoryStreamClass stream;
        // The stream receives the serialized catalog from the server, and LoadFromStream parses it
        // into catalog.
        client.DownloadByID("t", "10", "1", "../../db/", stream);
        catalog.LoadFromStream(stream, nullptr);
    }
    static void UploadCatalog(NetClass& client, DirListClass1& catalog) {
        MemoryStreamClass stream;
        catalog.SaveToStream(stream, nullptr);
        client.Upload("t", "10", "1", "../../db/", stream);
    }
    // Adds one entry for the lesson, downloading again whenever another
    // upload came first; returns the number of refusals met.
    static int AddToCatalog(NetClass& client, const std::string& name, int32_t lesson) {
        // At most 50 attempts, and the loop counter at success is the return value: two refused
        // uploads followed by an accepted one return 2.
        for (int refusals = 0; refusals < 50; ++refusals) {
            // A fresh catalog on each attempt, so the new entry lands on top of whatever the other
            // client uploaded last.
            DirListClass1 catalog;
            DownloadCatalog(client, catalog);
            catalog.NewCurrent();
            catalog.SetCurrentName(name);
            catalog.SetCurrentId(lesson);
            catalog.AddCurrent(nullptr);
            // Raised gives the text of an exception thrown by the upload, or the marker compared
            // below when nothing was thrown.
            const std::string word = Raised([&] { UploadCatalog(client, catalog); });
            if (word == "<nothing raised>")
                return refusals;
            // Only this refusal word leads to another attempt; any other error is rethrown with
            // its text.
            if (word != "只能添加目录项，不能修改或删除已有的目录项")
                throw std::runtime_error(word);
        }
        // Fifty refusals in a row end the test instead of looping forever.
        throw std::runtime_error("no upload went through");
    }

    ServerFixture first{StoreKind::Postgres};
    ServerFixture second{StoreKind::Postgres};
};

TEST_F(PgServersTest, ALoginOnOneServerWorksOnTheOther) {
    auto alice = first.NewUser("alice");
    const int32_t lesson = alice->AddCatalog("a.info", "a.mp3");
    // A second client of the first server logs in as alice, so its access ID is separate from the
    // one held by alice's own client.
    auto elsewhere = first.Client();
    elsewhere->Authenticate("alice", "pw");
    // An empty word in reply to this form means the rights check passed.
    const std::string check = "ActionName=CHECK_RIGHTS&AccessID=" + elsewhere->AccessID() +
                              "&FileID=" + std::to_string(lesson);
    // An access number made by the first server, used on the second.
    EXPECT_EQ(WordOf(second.PostForm(check)), "");
    // A password change through the first ends the other login on the second.
    alice->ChangePassword("pw", "new");
    // The same form, posted again to the second server after the password change, must now get the
    // expired-login word.
    EXPECT_EQ(WordOf(second.PostForm(check)), "登录已过期，请重新登录");
}

TEST_F(PgServersTest, CatalogUploadsThroughBothServersAtOnceKeepEveryEntry) {
    auto alice = first.NewUser("alice");
    auto bob = second.NewUser("bob");
    // Four lessons per client, so a catalog that kept every upload ends with eight entries, a0 to
    // a3 and b0 to b3.
    constexpr int kEach = 4;
    auto add = [](NetClass& client, const std::string& who) {
        int refusals = 0;
        for (int i = 0; i < kEach; ++i) {
            const int32_t lesson = client.AddCatalog(who + ".info", who + ".mp3");
            refusals += AddToCatalog(client, who + std::to_string(i), lesson);
        }
        return refusals;
    };
    auto a = std::async(std::launch::async, add, std::ref(*alice), std::string("a"));
    auto b = std::async(std::launch::async, add, std::ref(*bob), std::string("b"));
    // get() waits for each thread and rethrows any exception from it; the summed refusal counts
    // are not checked.
    a.get();
    b.get();
    DirListClass1 catalog;
    DownloadCatalog(*alice, catalog);
    std::set<std::string> names;
    // Walks the root's children through the Next links; a lost entry shows as a missing name, a
    // duplicated name as a child count above the set size.
    for (const LinkNode* node = catalog.Root()->FirstChild; node; node = node->Next)
        names.insert(DirListClass1::Record(node)->Name);
    EXPECT_EQ(names.size(), size_t{2 * kEach});
    EXPECT_EQ(catalog.Root()->ChildCount, 2 * kEach);
}

TEST_F(PgServersTest, DownloadsDuringReplacementsSendTheOldOrTheNewFileWhole) {
    auto alice = first.NewUser("alice");
    const int32_t lesson = alice->AddCatalog("a.info", "a.mp3");
    // Bytes that do not compress: several slices and chunks each.
    const auto noise = [](size_t size, unsigned seed) {
        std::string bytes(size, '\0');
        // A fixed seed per file gives the same bytes on every run.
        std::mt19937 random(seed);
        for (char& c : bytes)
            c = static_cast<char>(random());
        return bytes;
    };
    // (3 << 19) + 7 is 1,572,871 bytes and (5 << 18) + 3 is 1,310,723, so the two versions also
    // differ in length.
    const std::string plainA = noise((3u << 19) + 7, 1);
    const std::string plainB = noise((5u << 18) + 3, 2);
    const std::string a = Compress(plainA);
    const std::string b = Compress(plainB);
    // Written straight through the first fixture's store before any download, so the reader never
    // finds the file missing.
    first.store->PutFile(ServerStore::FileKind::Audio, lesson, a);
    std::atomic<bool> done{false};
    // Twenty replacements alternating b, a, b, a and so on, beginning with b at i = 0.
    auto writer = std::async(std::launch::async, [&] {
        for (int i = 0; i < 20; ++i)
            first.store->PutFile(ServerStore::FileKind::Audio, lesson, i % 2 ? a : b);
        done = true;
    });
    auto reader = second.Client();
    reader->Authenticate("alice", "pw");
    std::set<std::string> seen;
    // Downloads while the writer runs and at least three times in all, so the check still runs if
    // the writer finishes first.
    for (int downloads = 0; !done || downloads < 3; ++downloads) {
        MemoryStreamClass served;
        reader->DownloadByID("t", "30", std::to_string(lesson), "../../db/", served);
        const std::string bytes = Bytes(served);
        // Compared with the uncompressed bytes although the store was given compressed ones; a
        // download has to equal one version whole, never a blend.
        ASSERT_TRUE(bytes == plainA || bytes == plainB)
            << "a download of " << bytes.size() << " bytes";
        seen.insert(bytes == plainA ? "a" : "b");
    }
    writer.get();
    EXPECT_FALSE(seen.empty());
}

} // namespace
