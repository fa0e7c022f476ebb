/*
 * Tests the catalog logic behind the tree without any widgets: downloading and parsing the
 * catalog, uploading it, adding entries and loading lessons, all against the fixture's scripted
 * loopback server and recording lesson view. An observer records the reset, insert and mark
 * brackets the logic sends, so each test checks both the catalog's state and the notifications a
 * model would receive. Answer queues the next server reply, so a test scripts its replies in the
 * order in which its calls make requests.
 */
#include "CatalogTestSupport.h"
#include "foundation/TextCodec.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vorel;
using namespace vorel::test;

namespace {

class DirTreeLogicTest : public ::testing::Test, public CatalogFixture {
protected:
    // Counts the observer's brackets.
    struct Observer : CatalogObserver {
        std::vector<std::string> events;
        void BeginReset() override { events.push_back("begin reset"); }
        void EndReset() override { events.push_back("end reset"); }
        void BeginInsertTopLevel(int32_t row) override {
            events.push_back("begin insert " + std::to_string(row));
        }
        void EndInsertTopLevel() override { events.push_back("end insert"); }
        void MarkChanged(LinkNode* node) override {
            events.push_back("mark " + DirListClass1::Record(node)->Name);
        }
    } observer;

    DirTreeLogicTest() { logic.SetObserver(&observer); }

    // The rights reply is queued first because loading a lesson makes a CHECK_RIGHTS request.
    void LoadRights(const std::string& path, const std::string& rightsReply) {
        Answer(rightsReply);
        logic.LoadLesson(Find(path));
    }
};

// The file part of a recorded upload, decompressed.
std::string UploadedFile(const std::string& body) {
    // Finds the multipart part holding the file, skips its headers up to the blank line, cuts at
    // the next boundary and inflates what lies between.
    const size_t part = body.find("filename=\"up_tmp.dat\"");
    const size_t start = body.find("\r\n\r\n", part) + 4;
    const size_t end = body.find("\r\n--", start);
    MemoryStreamClass compressed;
    compressed.WriteText(body.substr(start, end - start));
    compressed.SetPosition(0);
    MemoryStreamClass plain;
    ZLibClass().Decompress(compressed, plain);
    return Contents(plain);
}

// The URL-encoded form body of a catalog download for access id 77, with the path "../../db/"
// encoded.
const std::string kCatalogRequest =
    "AccessID=77&ActionName=DOWNLOAD_BY_ID&CatalogID=10&FileID=1&Path=..%2F..%2Fdb%2F";

} // namespace

TEST_F(DirTreeLogicTest, DownloadFillsTheCatalog) {
    LoadSample();
    EXPECT_EQ(LastBody(), kCatalogRequest);
    // A download shows a single progress task.
    EXPECT_EQ(windows.log.tasks, (std::vector<std::string>{Local("下载目录信息")}));
    EXPECT_TRUE(logic.DownloadedWhole());
    EXPECT_EQ(Names(), (std::vector<std::string>{"English", "Physics"}));
    EXPECT_EQ(DirListClass1::Record(Find("English/Book 2/Lesson 2"))->Id, 8);
    EXPECT_EQ(DirListClass1::Record(Find("Physics"))->Description, "about Physics");
    // A download sends only one reset bracket, with no per-row inserts.
    EXPECT_EQ(observer.events, (std::vector<std::string>{"begin reset", "end reset"}));
}

// A catalog download cancelled in its window keeps the catalog shown before.
TEST_F(DirTreeLogicTest, CancelledDownloadKeepsThePreviousCatalog) {
    LoadSample();
    const std::string file = Compressed(CatalogBytes(SampleCatalog()));
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file.size()) + "\r\n\r\n";
    // The server sends the head and two bytes of the file, then stalls; the cancel callback
    // answers true from the third poll on.
    server.Script({head + file, LoopbackServer::Ending::Stall, head.size() + 2});
    windows.log.cancel = [this] { return windows.log.polls > 2; };
    observer.events.clear();
    // The cancel surfaces as an exception carrying the transfer-cancelled text.
    EXPECT_EQ(Raised([&] { logic.DownloadCatalog(); }), Local("传输已取消"));
    windows.log.cancel = nullptr;
    EXPECT_EQ(Names(), (std::vector<std::string>{"English", "Physics"}));
    EXPECT_TRUE(logic.DownloadedWhole());
    // No reset was sent, so a model showing the old catalog never changed.
    EXPECT_TRUE(observer.events.empty());
}

TEST_F(DirTreeLogicTest, CatalogThatDoesNotLoadLeavesItEmpty) {
    const std::string good = CatalogBytes(SampleCatalog());
    // A chain of entries, each the only child of the one before.
    auto chain = [](int levels) {
        const std::string one = CatalogBytes({{"x", 1}});
        // Drops the first byte and the last two bytes of the single-entry catalog to keep only the
        // entry itself.
        const std::string item = one.substr(1, one.size() - 3);
        std::string bytes = "B" + item;
        for (int i = 1; i < levels; ++i)
            bytes += "C" + item;
        // One closing marker for each level opened, then the end of the file.
        return bytes + std::string(static_cast<size_t>(levels), 'U') + "E";
    };
    // Every case must raise the damaged-catalog error, leave the root empty and keep uploads
    // barred.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"without end", good.substr(0, good.size() - 1)},
        {"trailing bytes", good + "xyz"},
        {"garbage", "\x01\x02garbage of the wrong kind"},
        {"huge string length", std::string("B\xff\xff\xff\x7f") + "abc"},
        {"too deep", chain(DirTreeLogic::kMaxDepth + 1)},
        {"absurdly deep", chain(200000)},
    };
    LogIn("77");
    for (const auto& [name, bytes] : cases) {
        ServeCatalog(bytes);
        EXPECT_EQ(Raised([&] { logic.DownloadCatalog(); }), Local("目录信息不完整或已损坏"))
            << name;
        EXPECT_EQ(logic.Catalog().Root()->ChildCount, 0) << name;
        EXPECT_FALSE(logic.DownloadedWhole()) << name;
    }
    // Exactly kMaxDepth levels still load, giving kMaxDepth descendants.
    ServeCatalog(chain(DirTreeLogic::kMaxDepth));
    logic.DownloadCatalog();
    EXPECT_EQ(logic.Catalog().Root()->DescendantCount, DirTreeLogic::kMaxDepth);
    // The reply is queued before clearing; clearing makes no request.
    ServeCatalog("");
    logic.ClearCatalog();
    logic.DownloadCatalog(); // an empty catalog is a whole one
    EXPECT_TRUE(logic.DownloadedWhole());
}

TEST_F(DirTreeLogicTest, UploadOnlyAWholeCatalog) {
    // Before any download, an upload is refused without a single request.
    EXPECT_EQ(Raised([&] { logic.UploadCatalog(); }), Local("目录信息没有完整下载，不能上载"));
    EXPECT_TRUE(server.Requests().empty());

    LoadSample();
    logic.AddEntry({"Mine", "about Mine", "", "", "", ""});
    EXPECT_TRUE(logic.CatalogModified());
    // A nonzero code makes the rest of the reply the error text, and the catalog stays modified.
    Answer("4 Refused");
    EXPECT_EQ(Raised([&] { logic.UploadCatalog(); }), "Refused");
    EXPECT_TRUE(logic.CatalogModified());
    Answer("0");
    logic.UploadCatalog();
    EXPECT_FALSE(logic.CatalogModified());
    const std::string body = LastBody();
    // The upload action and the catalog, file and path fields of the multipart form.
    for (const auto* part : {"UPLOAD2", "name=\"CatalogID\"\r\n\r\n10\r\n",
                             "name=\"FileID\"\r\n\r\n1\r\n", "name=\"Path\"\r\n\r\n../../db/\r\n"})
        EXPECT_NE(body.find(part), std::string::npos) << part;
    // What went up is the catalog with the new entry at the end, compressed.
    std::vector<CatalogEntry> expected = SampleCatalog();
    // The added entry has no info file, so its id is 0.
    expected.push_back({"Mine", 0});
    EXPECT_EQ(UploadedFile(body), CatalogBytes(expected));
    EXPECT_EQ(windows.log.tasks.back(), Local("上载目录信息"));

    // A failed download in a later login: nothing may go up.
    logic.ClearCatalog();
    ServeCatalog("broken");
    EXPECT_THROW(logic.DownloadCatalog(), Exception);
    logic.AddEntry({"Other", "", "", "", "", ""});
    EXPECT_EQ(Raised([&] { logic.UploadCatalog(); }), Local("目录信息没有完整下载，不能上载"));
}

TEST_F(DirTreeLogicTest, LoadingLessonsStepByStep) {
    LoadSample();
    observer.events.clear();
    LoadRights("English/Book 2/Lesson 1", "0 1");
    // Each load of a lesson asks once for the playback to stop.
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(lesson.calls, (std::vector<std::string>{"DownloadLesson 7", "StartLesson 7"}));
    EXPECT_EQ(lesson.lessonId, "7");
    // The title joins the path from the top-level row down with " - ".
    EXPECT_EQ(lesson.title, "English - Book 2 - Lesson 1");
    EXPECT_EQ(logic.LoadedNode(), Find("English/Book 2/Lesson 1"));
    EXPECT_EQ(LastBody(), "AccessID=77&ActionName=CHECK_RIGHTS&FileID=7");
    EXPECT_EQ(posted, (std::vector<ViewRequest>{ViewRequest::ShowSave}));
    EXPECT_TRUE(lesson.mayEdit);
    // Nothing was marked before, so only the new row is marked.
    EXPECT_EQ(observer.events, (std::vector<std::string>{"mark Lesson 1"}));

    // The same lesson again only stops the playback.
    const size_t requests = server.Requests().size();
    // Loading the same lesson again only stops playback: no request and no lesson calls.
    logic.LoadLesson(Find("English/Book 2/Lesson 1"));
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(lesson.calls.size(), 2u);
    EXPECT_EQ(server.Requests().size(), requests);

    // Another one moves the mark; no rights hide the save button.
    LoadRights("Physics/Unit", "0 0");
    EXPECT_EQ(logic.LoadedNode(), Find("Physics/Unit"));
    EXPECT_EQ(lesson.title, "Physics - Unit");
    EXPECT_EQ(posted.back(), ViewRequest::HideSave);
    EXPECT_FALSE(lesson.mayEdit);
    // The old row is marked again to clear its check, then the new row is marked.
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"mark Lesson 1", "mark Lesson 1", "mark Unit"}));

    // A category loads nothing, not even a stop.
    logic.LoadLesson(Find("English"));
    logic.LoadLesson(nullptr);
    EXPECT_EQ(stops, 3);
    EXPECT_EQ(lesson.lessonId, "9");
}

TEST_F(DirTreeLogicTest, FailedDownloadKeepsTheCurrentLessonAndTheSameEntryRetries) {
    LoadSample();
    LoadRights("English/Book 2/Lesson 2", "0 1");
    lesson.infoModified = true;
    posted.clear();
    lesson.calls.clear();
    // The next download of lesson 7 fails in the recording view.
    lesson.failOn = "DownloadLesson 7";
    EXPECT_EQ(Raised([&] { logic.LoadLesson(Find("English/Book 2/Lesson 1")); }),
              "Failed: DownloadLesson 7");
    EXPECT_EQ(lesson.calls, (std::vector<std::string>{"DownloadLesson 7"}));
    EXPECT_EQ(lesson.lessonId, "8");
    EXPECT_EQ(lesson.title, "English - Book 2 - Lesson 2");
    // Everything still describes Lesson 2: id, title, mark, edit right and the unsaved flag.
    EXPECT_EQ(logic.LoadedNode(), Find("English/Book 2/Lesson 2"));
    EXPECT_TRUE(lesson.mayEdit);
    EXPECT_TRUE(lesson.infoModified);
    EXPECT_TRUE(posted.empty());
    lesson.failOn.clear();
    lesson.calls.clear();
    // The retry is a real load, because the loaded node is still Lesson 2 and not Lesson 1.
    LoadRights("English/Book 2/Lesson 1", "0 1");
    EXPECT_EQ(lesson.calls, (std::vector<std::string>{"DownloadLesson 7", "StartLesson 7"}));
    EXPECT_EQ(logic.LoadedNode(), Find("English/Book 2/Lesson 1"));
}

TEST_F(DirTreeLogicTest, UnsavedLessonIsReplacedOnlyWhenTheUserLetsIt) {
    LoadSample();
    LoadRights("English/Book 2/Lesson 1", "0 1");
    // Unsaved info and audio flags, the user's answer to the replace question, the number of
    // questions expected and the lesson id afterwards.
    struct Case {
        bool info, audio, answer;
        int questions;
        std::string lessonId;
    };
    // With either flag set the user is asked once; a refusal keeps lesson 7 and only the third
    // case replaces it with 8.
    const std::vector<Case> cases = {
        {true, false, false, 1, "7"},
        {false, true, false, 1, "7"},
        {true, true, true, 1, "8"},
    };
    for (const auto& c : cases) {
        lesson.replaceQuestions = 0;
        lesson.infoModified = c.info;
        lesson.audioModified = c.audio;
        lesson.replaceAnswer = c.answer;
        LoadRights("English/Book 2/Lesson 2", "0 1");
        EXPECT_EQ(lesson.replaceQuestions, c.questions);
        EXPECT_EQ(lesson.lessonId, c.lessonId);
    }
    // The new lesson starts with clear flags.
    EXPECT_FALSE(lesson.infoModified);
    EXPECT_FALSE(lesson.audioModified);
}

TEST_F(DirTreeLogicTest, ClearingForgetsTheLoadedEntry) {
    LoadSample();
    LoadRights("Physics/Unit", "0 1");
    logic.ClearCatalog();
    EXPECT_EQ(logic.LoadedNode(), nullptr);
    EXPECT_FALSE(logic.CatalogModified());
    EXPECT_EQ(logic.Catalog().Root()->ChildCount, 0);
}

TEST_F(DirTreeLogicTest, NewEntries) {
    TempDir dir;
    const std::string audio = dir.File("a.mp3");
    const std::string info = dir.File("a.info");
    std::ofstream(audio) << "x";
    std::ofstream(info) << "x";
    LoadSample();
    LoadRights("Physics/Unit", "0 0");
    // No edit rights to begin with, so it shows that adding an entry grants them.
    ASSERT_FALSE(lesson.mayEdit);
    observer.events.clear();
    lesson.calls.clear();

    // Without an info file: id 0, nothing asked of the server.
    const size_t requests = server.Requests().size();
    // The fields are the name, description, info name, audio name, info path and audio path; here
    // there is a blank info name and an info path that does not exist.
    logic.AddEntry({"Mine", "my own", "  ", "", dir.File("missing.info"), audio});
    EXPECT_EQ(server.Requests().size(), requests);
    EXPECT_EQ(Names(), (std::vector<std::string>{"English", "Physics", "Mine"}));
    EXPECT_EQ(DirListClass1::Record(Find("Mine"))->Id, 0);
    EXPECT_EQ(lesson.lessonId, "0");
    EXPECT_EQ(lesson.title, "Mine");
    EXPECT_EQ(lesson.calls, (std::vector<std::string>{"StartLesson 0", "LoadAudioFile " + audio}));
    EXPECT_TRUE(lesson.audioModified);
    EXPECT_FALSE(lesson.infoModified);
    EXPECT_TRUE(lesson.mayEdit);
    EXPECT_TRUE(logic.CatalogModified());
    // The new entry is not marked as loaded, and the mark leaves Unit.
    EXPECT_EQ(logic.LoadedNode(), nullptr);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"begin insert 2", "end insert", "mark Unit"}));

    // With one: registered first, under the typed names.
    Answer("0 42");
    logic.AddEntry({"Reg", "", "a.info", "a.mp3", info, ""});
    EXPECT_EQ(LastBody(),
              "AccessID=77&ActionName=ADD_CATALOG&OwnerID=1&InfoName=a.info&AudioName=a.mp3");
    EXPECT_EQ(DirListClass1::Record(Find("Reg"))->Id, 42);
    EXPECT_EQ(lesson.lessonId, "42");
    EXPECT_EQ(lesson.calls.back(), "LoadInfoFile " + info);
    EXPECT_TRUE(lesson.infoModified);
    EXPECT_FALSE(lesson.audioModified);
    EXPECT_TRUE(lesson.mayEdit);

    // A refused registration inserts nothing.
    Answer("5 NoRight");
    EXPECT_EQ(Raised([&] { logic.AddEntry({"Bad", "", "b.info", "", "", ""}); }), "NoRight");
    EXPECT_EQ(Names().size(), 4u);
    // No current record is left behind after the refusal.
    EXPECT_FALSE(logic.Catalog().HasCurrent());
}

TEST_F(DirTreeLogicTest, EntryWhoseAudioDoesNotOpenIsStillKept) {
    TempDir dir;
    const std::string audio = dir.File("bad.mp3");
    std::ofstream(audio) << "not audio";
    lesson.failOn = "LoadAudioFile " + audio;
    // Adding throws because the audio fails to load, but the entry stays and the catalog counts as
    // modified.
    EXPECT_THROW(logic.AddEntry({"Mine", "", "", "", "", audio}), Exception);
    EXPECT_TRUE(logic.CatalogModified());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Mine"}));
}

TEST(DirTreeLogicRules, PopupEnableRules) {
    DirListClass1 tree;
    // Builds one category with a single leaf child.
    tree.NewCurrent();
    LinkNode* category = tree.AddCurrent(nullptr);
    tree.NewCurrent();
    LinkNode* leaf = tree.AddCurrent(category);
    struct Case {
        const LinkNode* node;
        bool expanded;
        DirPopupState state;
    };
    // Fields in order: Load, Toggle, ShowCollapse, ExpandAll, CollapseAll. A leaf only loads, a
    // category allows all but Load, expanding adds ShowCollapse, and null allows nothing.
    const std::vector<Case> cases = {
        {leaf, false, {true, false, false, false, false}},
        {category, false, {false, true, false, true, true}},
        {category, true, {false, true, true, true, true}},
        {nullptr, false, {false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        const DirPopupState s = DirTreeLogic::PopupFor(c.node, c.expanded);
        EXPECT_EQ(s.Load, c.state.Load);
        EXPECT_EQ(s.Toggle, c.state.Toggle);
        EXPECT_EQ(s.ShowCollapse, c.state.ShowCollapse);
        EXPECT_EQ(s.ExpandAll, c.state.ExpandAll);
        EXPECT_EQ(s.CollapseAll, c.state.CollapseAll);
    }
}
