/*
 * Checks that hostile catalog (kind "10") and lesson info (kind "20") uploads from registered
 * users are refused with the expected word, leave the stored files as they were, and do not stop
 * the server from answering. Every test runs once per store. Upload compresses a tree and posts it
 * as a multipart UPLOAD2 body, and it returns the reply's word, which is empty on success.
 * Categories and Chain build the wide and deep trees the tests send. HeldCatalogLock holds the
 * store's catalog lock, so a test can show which refusals are made without waiting for it.
 */
#include "ServerTestSupport.h"
#include "lesson/DirListClass1.h"
#include "lesson/InfoListClass1.h"
#include "net/MultipartBodyClass.h"
#include "support/TreeChain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

using namespace vorel;
using namespace vorel::test;

namespace {

// Uploads that a registered user can send to hurt everyone: trees deeper or
// wider than the client ever makes, against the real server.
class ServerHostileUploadTest : public ::testing::TestWithParam<StoreKind>, public ServerFixture {
protected:
    ServerHostileUploadTest() : ServerFixture(GetParam()) {}

    std::string Upload(NetClass& client, const std::string& kind, const std::string& id,
                       const std::string& bytes) {
        return UploadCompressed(client, kind, id, Compress(bytes));
    }
    std::string UploadCompressed(NetClass& client, const std::string& kind, const std::string& id,
                                 const std::string& compressed) {
        // The boundary comes from the current time. The session, action, kind (as CatalogID), id
        // (as FileID) and path follow the file part, and their values are the only inputs that
        // vary.
        MultipartBodyClass body(MultipartBodyClass::MakeBoundary(std::chrono::system_clock::now()));
        body.AddPart("form-data; name=\"newfile\"; filename=\"up_tmp.dat\"", compressed);
        body.AddPart("form-data; name=\"AccessID\"", client.AccessID());
        body.AddPart("form-data; name=\"ActionName\"", "UPLOAD2");
        body.AddPart("form-data; name=\"CatalogID\"", kind);
        body.AddPart("form-data; name=\"FileID\"", id);
        body.AddPart("form-data; name=\"Path\"", "../../db/");
        body.Finish();
        return WordOf(PostRaw(body.ContentType(), Bytes(body.Body())));
    }

    // Top-level categories named first, first + 1, ...
    static std::string Categories(int first, int count, const std::string& kept = {}) {
        // When kept is given, it is loaded first, so the new categories follow the old ones:
        // Categories(5, 5, five) holds c0 through c9.
        DirListClass1 tree;
        MemoryStreamClass bytes;
        if (!kept.empty()) {
            Fill(bytes, kept);
            tree.LoadFromStream(bytes, nullptr);
        }
        for (int i = first; i < first + count; ++i) {
            tree.NewCurrent();
            tree.SetCurrentName(std::string("c").append(std::to_string(i)));
            tree.AddCurrent(nullptr);
        }
        MemoryStreamClass out;
        tree.SaveToStream(out, nullptr);
        return Bytes(out);
    }
};

// depth nodes, each the only child of the one before, as the tree writes them.
template <typename Tree> std::string Chain(Tree& oneNode, int depth) {
    // The node is saved once, and the substr keeps just that node's item bytes, which TreeChain
    // then nests depth times.
    MemoryStreamClass saved;
    oneNode.SaveToStream(saved, nullptr);
    const std::string one = Bytes(saved);
    return TreeChain(one.substr(1, one.size() - 3), depth); // "B", item, "U", "E"
}

} // namespace

TEST_P(ServerHostileUploadTest, DeepTreesAreRefusedAndTheServerGoesOn) {
    // The body limit is raised to the tree limit, so a chain of 200000 nodes (asserted to be over
    // 3 MB) gets past the body limit and reaches the depth check.
    Stop();
    settings.maxTreeBytes = 16u << 20; // the default: a chain fits
    http.maxBodyBytes = 16u << 20;
    Start();
    auto alice = NewUser("alice");
    auto admin = NewUser("root", true);
    const std::string lesson = std::to_string(alice->AddCatalog("a", "b"));
    DirListClass1 category;
    category.NewCurrent();
    category.AddCurrent(nullptr);
    InfoListClass1 paragraph;
    paragraph.AddParagraph(nullptr, "", 0, 0, "", "");
    const std::string deepCatalog = Chain(category, 200000);
    ASSERT_GT(deepCatalog.size(), 3u << 20);
    // This snapshot is compared again after the cases, so any refused upload that stored part of
    // itself fails the test.
    const std::string before = StoredFiles();
    struct Case {
        NetClass& client;
        std::string kind, id, bytes, word;
    };
    // The deep catalog is sent twice to show the server still works after a refusal. The
    // administrator is refused too, and depth 65 is one past the bound.
    const std::vector<Case> cases = {
        {*alice, "10", "1", deepCatalog, "目录层次太深，最多64层"},
        {*alice, "10", "1", deepCatalog, "目录层次太深，最多64层"},
        {*admin, "10", "1", deepCatalog, "目录层次太深，最多64层"},
        {*alice, "10", "1", Chain(category, 65), "目录层次太深，最多64层"},
        {*alice, "20", lesson, Chain(paragraph, 200000), "复读信息层次太深，最多64层"},
        {*alice, "20", lesson, Chain(paragraph, 65), "复读信息层次太深，最多64层"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Upload(c.client, c.kind, c.id, c.bytes), c.word)
            << c.kind << " " << c.bytes.size();
    EXPECT_EQ(StoredFiles(), before);
    // The server still answers, and the deepest tree the client shows is taken.
    EXPECT_TRUE(alice->CheckRights(lesson));
    // Depth 64 is accepted, so the bound includes its limit.
    EXPECT_EQ(Upload(*alice, "10", "1", Chain(category, 64)), "");
    EXPECT_EQ(Upload(*alice, "20", lesson, Chain(paragraph, 64)), "");
}

TEST_P(ServerHostileUploadTest, PlainUsersAddABoundedNumberOfEntries) {
    Stop();
    // Six new entries are over five per upload. Five and then five more make ten. Three more would
    // make 13, past the total of 12.
    settings.catalogLimits = {5, 12, 1u << 20};
    Start();
    auto alice = NewUser("alice");
    auto admin = NewUser("root", true);
    const std::string five = Categories(0, 5);
    const std::string before = StoredFiles();
    EXPECT_EQ(Upload(*alice, "10", "1", Categories(0, 6)), "一次最多添加5个目录项，请分批上载");
    EXPECT_EQ(StoredFiles(), before);
    EXPECT_EQ(Upload(*alice, "10", "1", five), "");
    const std::string ten = Categories(5, 5, five);
    EXPECT_EQ(Upload(*alice, "10", "1", ten), "");
    const std::string stored = StoredFiles();
    EXPECT_EQ(Upload(*alice, "10", "1", Categories(10, 3, ten)),
              "目录已满（最多12个目录项、1MB），请联系管理员");
    EXPECT_EQ(StoredFiles(), stored);
    // Administrators are not bounded.
    EXPECT_EQ(Upload(*admin, "10", "1", Categories(10, 20, ten)), "");
}

TEST_P(ServerHostileUploadTest, AnAdministratorReplacesACatalogThatNoLongerInflates) {
    auto alice = NewUser("alice");
    auto admin = NewUser("root", true);
    // The stored catalog is raw bytes that do not inflate. A plain user is refused and the bytes
    // stay, but the administrator may replace them, after which plain users can append again.
    store->PutFile(ServerStore::FileKind::Catalog, 1, "not zlib at all");
    EXPECT_EQ(Upload(*alice, "10", "1", Categories(0, 1)),
              "服务器上的目录已损坏，只有管理员可以替换");
    EXPECT_EQ(*store->ReadFile(ServerStore::FileKind::Catalog, 1), "not zlib at all");
    EXPECT_EQ(Upload(*admin, "10", "1", Categories(0, 2)), "");
    EXPECT_EQ(Upload(*alice, "10", "1", Categories(2, 1, Categories(0, 2))), "");
}

namespace {

// The catalog lock held by someone else for up to ten seconds, or until the
// test lets it go; Held() tells whether it still is.
class HeldCatalogLock {
public:
    // lock_ is taken in the initializer list. releaser_ is declared last, so its thread starts
    // only after the mutex, condition and flag exist. It frees the lock on Release or after ten
    // seconds.
    explicit HeldCatalogLock(ServerStore& store)
        : lock_(store.LockCatalog()), releaser_([this] {
              std::unique_lock guard(mutex_);
              wake_.wait_for(guard, std::chrono::seconds(10), [this] { return !held_; });
              held_ = false;
              lock_.reset();
          }) {}
    // Release wakes the thread at once, so join does not wait out the ten seconds.
    ~HeldCatalogLock() {
        Release();
        releaser_.join();
    }
    // This turns false after Release or once the ten seconds pass.
    bool Held() {
        std::lock_guard guard(mutex_);
        return held_;
    }
    void Release() {
        {
            std::lock_guard guard(mutex_);
            held_ = false;
        }
        wake_.notify_all();
    }

private:
    std::unique_ptr<ServerStore::CatalogLock> lock_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool held_ = true;
    std::thread releaser_;
};

} // namespace

TEST_P(ServerHostileUploadTest, AnOversizedCatalogIsRefusedWithoutTakingTheCatalogLock) {
    Stop();
    // The total bound is 50 entries, below the 100 allowed per upload, so all three uploads are
    // refused for the catalog being full.
    settings.maxTreeBytes = 4u << 20;
    settings.catalogLimits = {100, 50, 1u << 20};
    Start();
    auto alice = NewUser("alice");
    const std::string full = "目录已满（最多50个目录项、1MB），请联系管理员";
    // Past 50 entries loading stops: the rest is not even looked at.
    const std::string wide = Categories(0, 60) + "garbage after the catalog";
    // Inflating stops at 1 MB: a stream cut after 2 MB is not inflated to its cut.
    const std::string zeros = Compress(std::string(3u << 20, '\0'));
    const std::string cut = zeros.substr(0, zeros.size() * 2 / 3);
    HeldCatalogLock lock(*store);
    EXPECT_EQ(Upload(*alice, "10", "1", Categories(0, 51)), full);
    EXPECT_EQ(Upload(*alice, "10", "1", wide), full);
    EXPECT_EQ(UploadCompressed(*alice, "10", "1", cut), full);
    // A refusal that had waited on the lock could only return after the ten-second release, and
    // Held would then be false.
    EXPECT_TRUE(lock.Held()) << "the refusals waited for the catalog lock";
    lock.Release();
    EXPECT_EQ(Upload(*alice, "10", "1", Categories(0, 50)), "");
}

TEST_P(ServerHostileUploadTest, AnAccountChecksOneUploadAtATime) {
    auto alice = NewUser("alice");
    HeldCatalogLock lock(*store);
    // This first upload blocks on the held lock, so the account still has an upload being checked.
    auto first =
        std::async(std::launch::async, [&] { return Upload(*alice, "10", "1", Categories(0, 1)); });
    // The first upload waits for the catalog lock meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A second upload from the same account is turned away as busy instead of queuing behind the
    // first.
    EXPECT_EQ(Upload(*alice, "10", "1", Categories(0, 2)), "服务器繁忙，请稍后再试");
    EXPECT_TRUE(lock.Held()) << "the second upload waited for the first";
    lock.Release();
    // Once the lock is freed the first upload succeeds, and the account can upload again.
    EXPECT_EQ(first.get(), "");
    EXPECT_EQ(Upload(*alice, "10", "1", Categories(0, 2)), "");
}

// Each test runs against every store kind that BothStores yields.
INSTANTIATE_TEST_SUITE_P(Stores, ServerHostileUploadTest, BothStores(), StoreName);
