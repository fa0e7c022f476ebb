/*
 * Exercises the server's content actions once per store kind, through a client as a learner would
 * use them. The tests cover lesson files guarded by ownership, catalog uploads that may only add
 * the uploader's own entries, bulletin stepping, forum topics, replies and paging, signed release
 * checks, and recovery after an interrupted write. The parameterised fixture builds a
 * ServerFixture for the store named by the test parameter. Its helpers pass every transfer through
 * an in-memory stream, always with "t" and the "../../db/" path. A refusal is checked as the
 * message text that Raised returns from the throwing call.
 */
#include "ServerTestSupport.h"
#include "lesson/DirListClass1.h"
#include "lesson/InfoListClass1.h"
#include "net/ArticleListClass.h"
#include "net/ForumListClass.h"
#include "server/ReleaseSigner.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vorel;
using namespace vorel::test;

namespace {

// Reads the whole fixture MP3 from the directory given by VOREL_AUDIO_FIXTURES; if the file cannot
// be opened, the iterators yield an empty string rather than an error.
std::string FixtureAudio() {
    std::ifstream in(std::string(VOREL_AUDIO_FIXTURES) + "/cbr22-mono.mp3", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Serialises a one-paragraph info list with 0 and 10'000'000 as its bounds, so the bytes pass the
// server's own reader when uploaded as kind 20.
std::string InfoFile(const std::string& text) {
    InfoListClass1 info;
    info.AddParagraph(nullptr, "s", 0, 10'000'000, text, Local("翻译"));
    MemoryStreamClass bytes;
    info.SaveToStream(bytes, nullptr);
    return Bytes(bytes);
}

class ServerContentTest : public ::testing::TestWithParam<StoreKind>, public ServerFixture {
public:
    // GetParam is read in the constructor so the store kind is fixed before ServerFixture starts
    // the server.
    ServerContentTest() : ServerFixture(GetParam()) {}

protected:
    // Exceptions from the client propagate unchanged, so a test can wrap the call in Raised to
    // read the refusal text.
    void Upload(NetClass& client, const std::string& kind, int32_t id, const std::string& bytes) {
        MemoryStreamClass source;
        Fill(source, bytes);
        client.Upload("t", kind, std::to_string(id), "../../db/", source);
    }
    std::string Download(NetClass& client, const std::string& kind, int32_t id) {
        MemoryStreamClass destination;
        client.DownloadByID("t", kind, std::to_string(id), "../../db/", destination);
        return Bytes(destination);
    }
    // The catalog always lives at kind "10", id "1"; the reply is parsed directly, so malformed
    // bytes from the server would fail here.
    void DownloadCatalog(NetClass& client, DirListClass1& catalog) {
        MemoryStreamClass stream;
        client.DownloadByID("t", "10", "1", "../../db/", stream);
        catalog.LoadFromStream(stream, nullptr);
    }
    void UploadCatalog(NetClass& client, DirListClass1& catalog) {
        MemoryStreamClass stream;
        catalog.SaveToStream(stream, nullptr);
        client.Upload("t", "10", "1", "../../db/", stream);
    }
    // Fills the list's current slot and then attaches it under parent; a null parent makes it a
    // top-level entry.
    static void AddEntry(DirListClass1& catalog, LinkNode* parent, const std::string& name,
                         int32_t id) {
        catalog.NewCurrent();
        catalog.SetCurrentName(name);
        catalog.SetCurrentId(id);
        catalog.AddCurrent(parent);
    }
};

} // namespace

TEST_P(ServerContentTest, LessonFilesGoUpAndComeDownUnchangedForTheirOwnerOnly) {
    auto alice = NewUser("alice");
    auto bob = NewUser("bob");
    auto admin = NewUser("admin", true);
    const int32_t lesson = alice->AddCatalog("l.info", "l.mp3");
    EXPECT_GT(lesson, 0);
    EXPECT_TRUE(alice->CheckRights(std::to_string(lesson)));
    EXPECT_FALSE(bob->CheckRights(std::to_string(lesson)));
    EXPECT_TRUE(admin->CheckRights(std::to_string(lesson)));
    EXPECT_FALSE(alice->CheckRights("999"));
    EXPECT_FALSE(alice->CheckRights("01x"));

    // Before anything is uploaded, even the lesson's audio cannot be downloaded.
    EXPECT_EQ(Raised([&] { Download(*bob, "30", lesson); }), "文件不存在");
    const std::string audio = FixtureAudio();
    const std::string info = InfoFile("Hello.");
    Upload(*alice, "30", lesson, audio);
    Upload(*alice, "20", lesson, info);
    // Downloads are open to any logged-in user; only changes are tied to ownership.
    EXPECT_EQ(Download(*bob, "30", lesson), audio);
    EXPECT_EQ(Download(*bob, "20", lesson), info);

    const std::string other = InfoFile("Changed.");
    EXPECT_EQ(Raised([&] { Upload(*bob, "20", lesson, other); }), "你没有修改这个课文的权限");
    // Id 999 belongs to nobody, yet the answer matches a foreign lesson's, so a missing lesson and
    // someone else's are refused alike.
    EXPECT_EQ(Raised([&] { Upload(*bob, "20", 999, other); }), "你没有修改这个课文的权限");
    Upload(*admin, "20", lesson, other);
    EXPECT_EQ(Download(*alice, "20", lesson), other);

    // Files are checked with the program's own readers before they are kept.
    EXPECT_EQ(Raised([&] { Upload(*alice, "20", lesson, other + "junk"); }),
              "复读信息文件格式错误");
    EXPECT_EQ(Raised([&] { Upload(*alice, "30", lesson, "not audio"); }), "音频文件无法播放");
    EXPECT_EQ(Raised([&] { Upload(*alice, "40", lesson, other); }), "参数错误");
    // The three refused uploads above left both stored files exactly as they were.
    EXPECT_EQ(Download(*alice, "20", lesson), other);
    EXPECT_EQ(Download(*alice, "30", lesson), audio);
    EXPECT_EQ(Raised([&] { Download(*alice, "40", lesson); }), "参数错误");
    // Kind 10 accepts only id 1, so id 2 is a parameter error.
    EXPECT_EQ(Raised([&] { Download(*alice, "10", 2); }), "参数错误");
}

TEST_P(ServerContentTest, CatalogUploadsMayOnlyAddTheUploadersEntries) {
    auto alice = NewUser("alice");
    auto bob = NewUser("bob");
    DirListClass1 empty;
    DownloadCatalog(*alice, empty);
    // A fresh store serves an empty catalog rather than an error.
    EXPECT_EQ(empty.Root()->ChildCount, 0);

    const int32_t aliceLesson = alice->AddCatalog("a.info", "a.mp3");
    const int32_t bobLesson = bob->AddCatalog("b.info", "b.mp3");
    DirListClass1 catalog;
    AddEntry(catalog, nullptr, Local("英语"), 0);
    // Root's FirstChild is the heading added just before, so Alice's lesson sits one level below
    // it.
    AddEntry(catalog, catalog.Root()->FirstChild, "Alice 1", aliceLesson);
    UploadCatalog(*alice, catalog);

    DirListClass1 seenByBob;
    DownloadCatalog(*bob, seenByBob);
    MemoryStreamClass a, b;
    catalog.SaveToStream(a, nullptr);
    seenByBob.SaveToStream(b, nullptr);
    // Equal serialised bytes show the catalog comes back exactly as uploaded.
    EXPECT_EQ(Bytes(a), Bytes(b));

    // Bob adds his lesson: accepted.
    AddEntry(seenByBob, nullptr, "Bob 1", bobLesson);
    UploadCatalog(*bob, seenByBob);
    // Bob deletes Alice's entry or adds her lesson again: refused, nothing changes.
    DirListClass1 withoutAlice;
    // Keeps the heading but drops Alice's child entry, so this upload deletes an existing entry.
    AddEntry(withoutAlice, nullptr, Local("英语"), 0);
    AddEntry(withoutAlice, nullptr, "Bob 1", bobLesson);
    EXPECT_EQ(Raised([&] { UploadCatalog(*bob, withoutAlice); }),
              "只能添加目录项，不能修改或删除已有的目录项");
    // seenByBob already holds the accepted Bob 1 entry; adding Alice's lesson id makes it claim a
    // lesson Bob does not own.
    AddEntry(seenByBob, nullptr, "Stolen", aliceLesson);
    EXPECT_EQ(Raised([&] { UploadCatalog(*bob, seenByBob); }), "目录中含有不属于你的课文");
    DirListClass1 current;
    DownloadCatalog(*alice, current);
    MemoryStreamClass c;
    current.SaveToStream(c, nullptr);
    // Two top-level entries, the heading and Bob 1, show that neither refused upload changed the
    // stored catalog.
    EXPECT_EQ(current.Root()->ChildCount, 2);
    EXPECT_EQ(DirListClass1::Record(current.Root()->LastChild)->Name, "Bob 1");

    // Garbage is refused, not read as an empty catalog.
    MemoryStreamClass garbage;
    Fill(garbage, "this is not a catalog");
    EXPECT_EQ(Raised([&] { alice->Upload("t", "10", "1", "../../db/", garbage); }),
              "目录文件格式错误");
    // The same garbage sent to id 2 gets the parameter error, so the id is checked before the
    // contents.
    EXPECT_EQ(Raised([&] { alice->Upload("t", "10", "2", "../../db/", garbage); }), "参数错误");

    // An administrator may reorganise everything.
    auto admin = NewUser("admin", true);
    // An administrator's upload may drop Alice's entry, which the per-user rule refuses.
    UploadCatalog(*admin, withoutAlice);
    DirListClass1 reorganised;
    DownloadCatalog(*bob, reorganised);
    EXPECT_EQ(reorganised.Root()->ChildCount, 2);
    EXPECT_EQ(reorganised.Root()->FirstChild->ChildCount, 0);
}

TEST_P(ServerContentTest, BulletinsStepBackAndForth) {
    auto client = NewUser("alice");
    int32_t index = -1;
    std::string text;
    // Index -1 asks for the newest bulletin; with none stored, the call still succeeds, keeps -1
    // and returns a placeholder.
    EXPECT_TRUE(client->GetBulletin(index, text, true));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(TextCodec::ToUtf8(text), "暂无公告");
    store->AddBulletin("first");
    // An empty bulletin comes back as a single space, as checked below.
    store->AddBulletin("");
    const std::string longText(3000, 'z');
    store->AddBulletin(longText);
    EXPECT_TRUE(client->GetBulletin(index, text, true));
    // Bulletins are numbered from 1, so the third one stored is index 3.
    EXPECT_EQ(index, 3);
    EXPECT_EQ(text, longText);
    EXPECT_TRUE(client->GetBulletin(index, text, true));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(text, " ");
    EXPECT_TRUE(client->GetBulletin(index, text, true));
    EXPECT_EQ(text, "first");
    // Stepping back from index 1 raises and leaves the index at 1.
    EXPECT_EQ(Raised([&] { client->GetBulletin(index, text, true); }), "已经是第一条公告");
    EXPECT_EQ(index, 1);
    // false steps forward, from 1 to 2; stepping forward from the newest, 3, raises.
    EXPECT_TRUE(client->GetBulletin(index, text, false));
    EXPECT_EQ(index, 2);
    index = 3;
    EXPECT_EQ(Raised([&] { client->GetBulletin(index, text, false); }), "已经是最新的公告");
}

TEST_P(ServerContentTest, ForumTopicsAndRepliesListAsTheClientReadsThem) {
    auto alice = NewUser("alice");
    auto bob = NewUser(Local("小明"));
    alice->PostTopic(0, "First topic", "Opening post");
    // A title longer than a listing field is kept cut on a character boundary.
    std::string longTitle = "x";
    // The loop appends characters until the title exceeds 400 bytes; the listing is expected to
    // hold exactly its first 249 bytes.
    while (longTitle.size() < 400)
        longTitle += Local("长");
    bob->PostTopic(0, longTitle, "");
    EXPECT_EQ(Raised([&] { bob->PostTopic(0, "", "c"); }), "标题栏不能为空");
    // A 5000-byte content is refused as too long, and an empty title is refused as well.
    EXPECT_EQ(Raised([&] { bob->PostTopic(0, "t", std::string(5000, 'c')); }), "内容太长");

    ForumListClass topics;
    alice->GetTopics(0, topics);
    ASSERT_EQ(topics.Count(), 2);
    // The newest topic lists first, so Bob's later post is at index 0.
    EXPECT_EQ(topics.At(0)->Title, longTitle.substr(0, 249));
    EXPECT_EQ(topics.At(0)->Author, Local("小明"));
    EXPECT_EQ(topics.At(1)->Title, "First topic");
    EXPECT_EQ(topics.At(1)->Replies, "0");
    const std::string thread = topics.At(1)->ThreadID;

    bob->PostReply(thread, "A reply with a \\ backslash");
    EXPECT_EQ(Raised([&] { bob->PostReply(thread, ""); }), "内容不能为空");
    EXPECT_EQ(Raised([&] { bob->PostReply("999", "x"); }), "主题不存在");
    // A path-like thread id is treated as a topic that does not exist.
    EXPECT_EQ(Raised([&] { bob->PostReply("../1", "x"); }), "主题不存在");

    ArticleListClass articles;
    alice->GetReplies(0, thread, articles);
    ASSERT_EQ(articles.Count(), 2);
    EXPECT_EQ(articles.At(0)->Author, "alice");
    EXPECT_EQ(articles.At(0)->Content, "Opening post");
    EXPECT_EQ(articles.At(1)->Content, "A reply with a \\ backslash");
    // The reply's time equals the fixture clock's stamp, so the test controls the time that is
    // stored.
    EXPECT_EQ(articles.At(1)->PostTime, clock.Stamp());

    // The replied topic moves to the top, with its counts.
    ForumListClass again;
    alice->GetTopics(0, again);
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again.At(0)->ThreadID, thread);
    EXPECT_EQ(again.At(0)->Replies, "1");
    // One view is counted from Alice's single GetReplies call on this thread.
    EXPECT_EQ(again.At(0)->Views, "1");
    EXPECT_EQ(Raised([&] { alice->GetReplies(0, "12345", articles); }), "主题不存在");
}

TEST_P(ServerContentTest, ForumPagesFollowStartAndCount) {
    auto alice = NewUser("alice");
    // T0 to T24 are posted in order and listed newest first, so position 0 is T24.
    for (int i = 0; i < 25; ++i) {
        std::string title("T");
        title += std::to_string(i);
        alice->PostTopic(0, title, "");
    }
    struct Case {
        std::string start, count;
        int expected;
        std::string firstTitle;
    };
    // Worked cases: start 20 with count 10 leaves 5 topics, T4 down to T0. A start of -5 is
    // clamped to 0. A count of 1000 is capped at 20. A negative count, a start past the end and
    // both values at INT32_MAX all give an empty list.
    const std::vector<Case> cases = {
        {"0", "10", 10, "T24"},
        {"20", "10", 5, "T4"},
        {"-5", "3", 3, "T24"},
        {"0", "1000", 20, "T24"},
        {"0", "-1", 0, ""},
        {"30", "10", 0, ""},
        {"2147483647", "2147483647", 0, ""},
    };
    for (const auto& c : cases) {
        // The raw form skips NetClass's own argument handling; the reply is then parsed with the
        // client's stream reader.
        const std::string reply =
            PostForm("AccessID=" + alice->AccessID() +
                     "&ActionName=GET_FORUM_MSG&MsgStart=" + c.start + "&MsgCount=" + c.count);
        NetStreamClass stream;
        Fill(stream, reply);
        ForumListClass topics;
        ASSERT_TRUE(stream.ReadStatus()) << reply;
        stream.ReadTopics(topics);
        EXPECT_EQ(topics.Count(), c.expected) << c.start << "/" << c.count;
        if (c.expected > 0) {
            EXPECT_EQ(topics.At(0)->Title, c.firstTitle);
        }
    }
    // An overlong number, an exponent, an empty value and a non-number are all refused as
    // parameter errors.
    for (const std::string bad : {"99999999999999999999999999999999999999999", "1e3", "", "x"})
        EXPECT_EQ(WordOf(PostForm("AccessID=" + alice->AccessID() +
                                  "&ActionName=GET_FORUM_MSG&MsgStart=" + bad + "&MsgCount=10")),
                  "参数错误");
}

TEST_P(ServerContentTest, VersionCheckOffersTheNewestSignedReleaseWithoutLogin) {
    auto client = Client();
    std::string version = "31";
    std::string label;
    // This client never logs in, and with no release stored there is nothing newer than 31.
    EXPECT_FALSE(client->CheckVersion(version, label));
    const auto keys = ReleaseSigner::GenerateKeys();
    const std::string package =
        ReleaseSigner::Sign("new program bytes", "0.1.32-400", keys.SecretHex);
    store->AddRelease(30, "0.1.30", Compress("old"));
    // Release 30 is older than 31, so the check still reports nothing newer.
    EXPECT_FALSE(client->CheckVersion(version, label));
    const int64_t id = store->AddRelease(32, "0.1.32-400", Compress(package));
    version = "31";
    // On success, version is overwritten with the release's store id and label with its version
    // text.
    EXPECT_TRUE(client->CheckVersion(version, label));
    EXPECT_EQ(version, std::to_string(id));
    EXPECT_EQ(label, "0.1.32-400");
    MemoryStreamClass file;
    client->DownloadNewClient("t", version, "../../db/ExeFile/", file);
    EXPECT_EQ(Bytes(file), package);
    // The downloaded bytes equal the signed package and still verify against the public key.
    EXPECT_TRUE(ReleaseSigner::Verify(Bytes(file), keys.PublicHex));
    std::string newest = "32";
    // Version 32 is already the newest, so nothing is offered.
    EXPECT_FALSE(client->CheckVersion(newest, label));
    EXPECT_EQ(Raised([&] { client->DownloadNewClient("t", "77", "x", file); }),
              "没有这个版本的程序");
}

TEST_P(ServerContentTest, AnInterruptedWriteLeavesTheOldFileAndNoTrace) {
    auto alice = NewUser("alice");
    const int32_t lesson = alice->AddCatalog("a.info", "a.mp3");
    const std::string info = InfoFile("Kept.");
    Upload(*alice, "20", lesson, info);
    // What a write killed before its rename (or its commit) leaves behind.
    const auto leftover = dir.Path() / "data" / "files" / "tmp" / "123-1";
    if (storeKind == StoreKind::Sqlite) {
        std::ofstream(leftover, std::ios::binary) << "half a file";
    } else {
        const std::unique_ptr<PGconn, decltype(&PQfinish)> c(PQconnectdb(database.c_str()),
                                                             &PQfinish);
        const std::string id = std::to_string(lesson);
        const std::string sql = "BEGIN; INSERT INTO file_chunks VALUES(20, " + id +
                                ", 999, 0, 'half a file'); UPDATE files SET generation = 999 WHERE "
                                "kind = 20 AND id = " +
                                id;
        // The transaction is deliberately left open; PQfinish at the end of the scope drops the
        // connection without a commit.
        PQclear(PQexec(c.get(), sql.c_str()));
        EXPECT_EQ(PQtransactionStatus(c.get()), PQTRANS_INTRANS);
    }
    Restart();
    // Restart must remove the stray file, or leave no chunks whose generation no file row names.
    if (storeKind == StoreKind::Sqlite)
        EXPECT_FALSE(std::filesystem::exists(leftover));
    else
        EXPECT_EQ(PgRows(database, "SELECT count(*) FROM file_chunks WHERE generation NOT IN "
                                   "(SELECT generation FROM files)"),
                  "0\n");
    auto again = Client();
    again->Authenticate("alice", "pw");
    // After the restart, the info uploaded before the interrupted write is still served unchanged.
    EXPECT_EQ(Download(*again, "20", lesson), info);
}

// Each test runs once for every store from BothStores, with names from StoreName.
INSTANTIATE_TEST_SUITE_P(Stores, ServerContentTest, BothStores(), StoreName);
