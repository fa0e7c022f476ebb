// "今日复习" on the real lesson document, lesson view and catalog logic: a
// local lesson from its file, a catalog lesson from a loopback server, and
// lessons edited since their sentence was queued.
#include "foundation/ActionTable.h"
#include "review/qt/ReviewCommands.h"
#include "review/qt/ReviewForm.h"
#include "support/FindParagraph.h"

#include "AudioTestSupport.h"
#include "CatalogTestSupport.h"
#include "NetTestSupport.h"
#include "StorageDoubles.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "foundation/TextCodec.h"
#include "lesson/DirListClass1.h"
#include "lesson/DirTreeLogic.h"
#include "lesson/LessonDocument.h"
#include "lesson/PlaybackController.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "objectdb/FileConnectionClass.h"
#include "objectdb/ObjectDBMSClass.h"
#include "objectdb/VirtualSetClass.h"
#include "review/ReviewObject.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace vorel::test {
namespace {

constexpr int64_t kSecond = 10'000'000;
constexpr double kDay0 = 45000.0;

// The main window's parts the review commands use, on a recording device,
// a loopback server and a database file in a temporary folder.
struct Rig {
    TempDir dir;
    RecordingMessageHelpers boxes;
    NetFixture fixture;
    TWMIn in;
    TDXAudioOut out;
    std::optional<LessonDocument> lesson;
    std::optional<PlaybackController> playback;
    ActionTable actions;
    std::optional<InfoTreeCtrl> view;
    std::optional<DirTreeLogic> catalog;
    std::optional<FailingStorage> failing;
    std::optional<ObjectDBMSClass> dbms;
    QWidget window;
    ReviewCommands* review = nullptr;
    double now = kDay0 + 0.5;
    std::vector<ViewRequest> posted;
    std::vector<QString> notices;

    Rig() {
        out.CreateDevice(std::make_unique<RecordingSoundDevice>());
        lesson.emplace(in, out, &fixture.net);
        playback.emplace(in, out);
        view.emplace(*lesson, *playback, in, out, actions, &window);
        playback->SetFocus({[this] { return view->FocusedParagraph(); }, {}});
        catalog.emplace(*lesson, fixture.net,
                        DirTreeLogic::Hooks{[] {}, [this](ViewRequest r) { posted.push_back(r); }});
        Start();
    }
    ~Rig() {
        delete review;
        view.reset();
        lesson.reset();
    }
    // The program starting (again) on the database file.
    void Start() {
        delete review;
        review = nullptr;
        dbms.emplace();
        if (failing)
            dynamic_cast<FileConnectionClass&>(dbms->Connection()).SetStorage(*failing);
        dbms->Connection().SetDatabaseName(dir.File("Vorel.xDB"));
        ReviewCommands::Parts parts;
        parts.Window = &window;
        parts.Database = &*dbms;
        parts.Lesson = &*lesson;
        parts.Catalog = &*catalog;
        parts.Opening.StopAudio = [this] { playback->Stop(); };
        parts.Opening.OpenLocal = [this](const std::string& path) {
            if (lesson->ConfirmReplaceLesson())
                lesson->OpenLocalLesson(path);
        };
        parts.Opening.Post = [this](ViewRequest r) { posted.push_back(r); };
        parts.Opening.Focus = [this](LinkNode* node) { view->FocusParagraph(node); };
        parts.Opening.MayEdit = [this](const std::string& id) {
            return fixture.net.CheckRights(id);
        };
        parts.Notice = [this](const QString& text) { notices.push_back(text); };
        parts.Clock = [this] { return now; };
        parts.Actions = &actions;
        parts.Focused = [this] { return view->FocusedParagraph(); };
        review = new ReviewCommands(std::move(parts));
        review->setParent(nullptr);
        review->AddDueLabel(&statusBar);
    }
    QStatusBar statusBar;

    LinkNode* Find(const std::string& description) {
        return FindParagraph(lesson->Paragraphs().Root(), description);
    }
    std::string Focused() {
        LinkNode* node = view->FocusedParagraph();
        return node ? InfoListClass1::Record(node)->Description : std::string("(none)");
    }
    // Section P with the sentences S1, S2, S3 (5 s each) and section Q with T1.
    void Sentences() {
        lesson->ReplaceParagraphs([this] {
            InfoListClass1& p = lesson->Paragraphs();
            p.DeleteChildren(p.Root(), true);
            LinkNode* section = p.AddParagraph(nullptr, "P", 0, 15 * kSecond, "", "");
            p.AddParagraph(section, "S1", 0, 5 * kSecond, "Good morning.", "");
            p.AddParagraph(section, "S2", 5 * kSecond, 10 * kSecond, "How are you?", "");
            p.AddParagraph(section, "S3", 10 * kSecond, 15 * kSecond, "Fine, thanks.", "");
            LinkNode* q = p.AddParagraph(nullptr, "Q", 15 * kSecond, 20 * kSecond, "", "");
            p.AddParagraph(q, "T1", 15 * kSecond, 20 * kSecond, "See you.", "");
        });
        view->RebuildRows();
    }
    // A local lesson in the folder: name.mp3 and name.info with Sentences().
    std::string LocalLesson(const std::string& name) {
        const std::string mp3 = dir.File(name + ".mp3");
        std::filesystem::copy_file(AudioFixturePath("cbr48-mono.mp3"), mp3);
        lesson->OpenLocalLesson(mp3);
        view->RebuildRows();
        Sentences();
        EXPECT_TRUE(lesson->SaveLesson());
        return dir.File(name + ".info");
    }
    void MarkWithKey(const std::string& description) {
        view->FocusParagraph(Find(description));
        QTest::keyClick(&*view, Qt::Key_H);
    }
    ReviewForm& Window() {
        review->ShowReview();
        return *review->Form();
    }
    QStringList Listed() {
        QStringList rows;
        QTreeWidget* list = Window().List();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(1);
        return rows;
    }
    void ChooseAndPress(const QString& sentence, Qt::Key key) {
        ReviewForm& form = Window();
        QTreeWidget* list = form.List();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(1) == sentence)
                list->setCurrentItem(list->topLevelItem(i));
        ASSERT_EQ(list->currentItem()->text(1), sentence);
        QTest::keyClick(list, key);
    }
    QString DueLabel() { return review->DueLabel()->text(); }
};

// The whole round: h queues the sentence, the next day it is listed, Enter
// opens its local lesson at it, 3 answers "良好", and it is gone until its
// next day; all of it across a restart.
TEST(ReviewWindow, LocalLessonOpensAtTheSentenceAndAnAnswerSchedulesIt) {
    Rig rig;
    const std::string info = rig.LocalLesson("talk");
    rig.MarkWithKey("S2");
    rig.MarkWithKey("T1");
    ASSERT_EQ(rig.review->Queue().Items().size(), 2u);
    EXPECT_EQ(rig.review->Queue().Items()[0].Entry.Lesson.Key, info);
    EXPECT_EQ(rig.DueLabel(), QStringLiteral("今日待复习 0 句"));
    rig.MarkWithKey("S2");
    EXPECT_EQ(rig.notices.back(), QStringLiteral("这个句子已经在复习队列中"));

    // Another lesson is open when the next day comes.
    rig.LocalLesson("other");
    rig.now += 1;
    rig.Start();
    EXPECT_EQ(rig.DueLabel(), QStringLiteral("今日待复习 2 句"));
    EXPECT_EQ(rig.Listed(),
              (QStringList{QStringLiteral("How are you?"), QStringLiteral("See you.")}));
    // Columns sized to their contents leave about two characters of room
    // before the next column.
    QTreeWidget* list = rig.Window().List();
    const QFontMetrics metrics(list->font());
    for (const int column : {0, 2, 3, 4})
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            EXPECT_GE(list->columnWidth(column),
                      metrics.horizontalAdvance(list->topLevelItem(row)->text(column)) +
                          2 * metrics.averageCharWidth())
                << "column " << column << " row " << row;

    rig.ChooseAndPress(QStringLiteral("See you."), Qt::Key_Return);
    EXPECT_EQ(rig.lesson->LocalInfoPath(), info);
    EXPECT_EQ(rig.Focused(), "T1");
    rig.ChooseAndPress(QStringLiteral("See you."), Qt::Key_3);
    EXPECT_EQ(rig.Listed(), (QStringList{QStringLiteral("How are you?")}));
    EXPECT_EQ(rig.DueLabel(), QStringLiteral("今日待复习 1 句"));

    // The same lesson is not loaded again: only the focus moves.
    rig.lesson->SetInfoModified(true);
    rig.ChooseAndPress(QStringLiteral("How are you?"), Qt::Key_Enter);
    EXPECT_EQ(rig.Focused(), "S2");
    EXPECT_TRUE(rig.lesson->InfoModified());
    rig.lesson->SetInfoModified(false);
    rig.ChooseAndPress(QStringLiteral("How are you?"), Qt::Key_1);
    EXPECT_TRUE(rig.Listed().isEmpty());
    EXPECT_EQ(rig.DueLabel(), QStringLiteral("今日待复习 0 句"));

    rig.Start();
    const auto& items = rig.review->Queue().Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Entry.State.Lapses, 1);
    EXPECT_EQ(items[0].Entry.State.Due, kDay0 + 2);
    EXPECT_EQ(items[1].Entry.State.Due, kDay0 + 1 + 4);
    rig.now += 1;
    EXPECT_EQ(rig.Listed(), (QStringList{QStringLiteral("How are you?")}));
    EXPECT_TRUE(rig.boxes.boxes.empty());
}

// The edited lesson: a sentence that moved is found by its words, one whose
// words were corrected by its times, one that was deleted is reported.
TEST(ReviewWindow, EditedLessonFindsMovedSentencesAndReportsAGoneOne) {
    Rig rig;
    const std::string info = rig.LocalLesson("talk");
    for (const char* sentence : {"S1", "S2", "S3"})
        rig.MarkWithKey(sentence);
    // Edited: a sentence before S1, S2 deleted, S3's words corrected.
    rig.lesson->NewParagraph(NewParagraphMode::Before, rig.Find("S1"),
                             InfoRec1{"S0", "", 0, "Hello.", 0});
    rig.view->FocusParagraph(rig.Find("S2"));
    rig.lesson->DeleteParagraph(rig.Find("S2"));
    InfoRec1 s3 = *InfoListClass1::Record(rig.Find("S3"));
    s3.ForeignText = "Fine, thank you.";
    rig.lesson->ApplyEdit(rig.Find("S3"), s3);
    ASSERT_TRUE(rig.lesson->SaveLesson());
    rig.LocalLesson("other");
    rig.now += 1;
    rig.Start();

    rig.ChooseAndPress(QStringLiteral("Good morning."), Qt::Key_Return);
    EXPECT_EQ(rig.Focused(), "S1");
    EXPECT_EQ(rig.lesson->LocalInfoPath(), info);
    rig.ChooseAndPress(QStringLiteral("Fine, thanks."), Qt::Key_Return);
    EXPECT_EQ(rig.Focused(), "S3");
    EXPECT_TRUE(rig.review->Form()->Message()->text().startsWith(QStringLiteral("已定位")));
    rig.ChooseAndPress(QStringLiteral("How are you?"), Qt::Key_Return);
    EXPECT_EQ(rig.Focused(), "S3") << "the focus stays where it was";
    EXPECT_TRUE(rig.review->Form()->Message()->text().startsWith(
        QStringLiteral("这个句子已经不在课文里了")));
    // "移出队列" takes it out for good.
    rig.review->Form()->RemoveButton()->click();
    EXPECT_EQ(rig.Listed(),
              (QStringList{QStringLiteral("Good morning."), QStringLiteral("Fine, thanks.")}));
    EXPECT_EQ(rig.review->Queue().Items().size(), 2u);
}

// A database that can no longer be written: each change says so and leaves
// the queue, the list and the count as they were.
TEST(ReviewWindow, FailedSavesAreShownAndChangeNothing) {
    Rig rig;
    rig.LocalLesson("talk");
    rig.MarkWithKey("S1");
    rig.now += 1;
    // Restarted on a disk that takes no more writes.
    rig.failing.emplace(FileStorage::Files(), 0, true);
    rig.Start();
    rig.Window();

    rig.MarkWithKey("S2");
    ASSERT_EQ(rig.boxes.boxes.size(), 1u);
    EXPECT_EQ(rig.boxes.boxes[0].kind, RecordingMessageHelpers::Kind::Error);
    EXPECT_EQ(rig.boxes.boxes[0].text.rfind(Local("没有加入复习队列："), 0), 0u);

    const AnsweredSentence missed[] = {{rig.Find("S3"), 10}};
    rig.review->DictationSaved(missed);
    ASSERT_EQ(rig.boxes.boxes.size(), 2u);
    EXPECT_EQ(rig.boxes.boxes[1].text.rfind(Local("听写已保存，但没有加入复习队列："), 0), 0u);

    rig.ChooseAndPress(QStringLiteral("Good morning."), Qt::Key_4);
    EXPECT_TRUE(
        rig.review->Form()->Message()->text().startsWith(QStringLiteral("没有保存复习结果")));
    EXPECT_EQ(rig.Listed(), (QStringList{QStringLiteral("Good morning.")}));
    EXPECT_EQ(rig.DueLabel(), QStringLiteral("今日待复习 1 句"));
    ASSERT_EQ(rig.review->Queue().Items().size(), 1u);
    EXPECT_EQ(rig.review->Queue().Items()[0].Entry.State.Reviews, 0);
}

// A review row whose body is junk.
class JunkRow : public ReviewObject {
public:
    void SaveToStream(StreamClass& stream) override { stream.WriteString("junk"); }
};

// A damaged row is named at the start and in the window; the others are
// listed and the row's bytes stay in the file.
TEST(ReviewWindow, DamagedRowIsReportedAndTheRestIsListed) {
    Rig rig;
    rig.LocalLesson("talk");
    rig.MarkWithKey("S1");
    {
        JunkRow junk;
        auto set = rig.dbms->OpenTable(junk);
        set->Open(false, nullptr);
        set->Append(nullptr);
    }
    rig.now += 1;
    rig.notices.clear();
    rig.Start();
    const QString report = QStringLiteral("复习队列中第 2 条记录已损坏，读不出来，已跳过；"
                                          "其余的句子照常复习。");
    EXPECT_EQ(rig.notices, (std::vector<QString>{report}));
    EXPECT_EQ(rig.Listed(), (QStringList{QStringLiteral("Good morning.")}));
    EXPECT_EQ(rig.review->Form()->Message()->text(), report);
    rig.ChooseAndPress(QStringLiteral("Good morning."), Qt::Key_2);
    rig.Start();
    EXPECT_EQ(rig.notices.back(), report) << "still kept after a save";
    ASSERT_EQ(rig.review->Queue().Items().size(), 1u);
    EXPECT_EQ(rig.review->Queue().Items()[0].Entry.State.Reviews, 1);
}

std::string CompressedInfo(const std::function<void(InfoListClass1&)>& fill) {
    InfoListClass1 paragraphs;
    fill(paragraphs);
    MemoryStreamClass info;
    paragraphs.SaveToStream(info, paragraphs.Root());
    return Compressed(Contents(info));
}

std::string CompressedMp3() {
    const auto bytes = ReadFixtureBytes("cbr48-mono.mp3");
    return Compressed(std::string(bytes.begin(), bytes.end()));
}

void Lesson7(InfoListClass1& p) {
    LinkNode* section = p.AddParagraph(nullptr, "P", 0, 10 * kSecond, "", "");
    p.AddParagraph(section, "S1", 0, 5 * kSecond, "Good morning.", "");
    p.AddParagraph(section, "S2", 5 * kSecond, 10 * kSecond, "How are you?", "");
}

struct CatalogCase {
    const char* name;
    bool listed; // the catalog in memory lists lesson 7
    const char* rights;
    ViewRequest save;
};

class CatalogLesson : public ::testing::TestWithParam<CatalogCase> {};

// Enter on a sentence of a catalog lesson downloads the lesson from the
// server as the catalog's Enter does, and focuses the sentence.
TEST_P(CatalogLesson, EnterDownloadsTheLessonAndFocusesTheSentence) {
    const CatalogCase& c = GetParam();
    Rig rig;
    rig.fixture.LogIn("77");
    rig.catalog->ClearCatalog();
    if (c.listed) {
        MemoryStreamClass bytes;
        bytes.WriteText(CatalogBytes({{"English", 0}, {"English/Lesson 7", 7}}));
        bytes.SetPosition(0);
        rig.catalog->LoadCatalog(bytes);
    }
    rig.fixture.server.Script({LoopbackServer::Ok(CompressedMp3())});
    rig.fixture.server.Script({LoopbackServer::Ok(CompressedInfo(Lesson7))});
    rig.lesson->DownloadLesson("7");
    rig.lesson->SetLessonTitle(Local("英语 - 第七课"));
    rig.view->RebuildRows();
    rig.MarkWithKey("S2");
    ASSERT_EQ(rig.review->Queue().Items().size(), 1u);
    EXPECT_EQ(rig.review->Queue().Items()[0].Entry.Lesson.Key, "7");
    rig.LocalLesson("other");
    rig.now += 1;
    rig.Start();
    ASSERT_EQ(rig.Listed(), (QStringList{QStringLiteral("How are you?")}));
    EXPECT_EQ(rig.Window().List()->topLevelItem(0)->text(0), QStringLiteral("英语 - 第七课"));

    // The server is down: the lesson stays and the window says why.
    rig.fixture.server.Script({"", LoopbackServer::Ending::Reset});
    rig.ChooseAndPress(QStringLiteral("How are you?"), Qt::Key_Return);
    EXPECT_TRUE(rig.lesson->IsLocalLesson());
    EXPECT_TRUE(rig.review->Form()->Message()->text().startsWith(QStringLiteral("没有打开课文")));

    rig.posted.clear();
    rig.fixture.server.Script({LoopbackServer::Ok(CompressedMp3())});
    rig.fixture.server.Script({LoopbackServer::Ok(CompressedInfo(Lesson7))});
    rig.fixture.Answer(c.rights);
    rig.ChooseAndPress(QStringLiteral("How are you?"), Qt::Key_Return);
    EXPECT_EQ(rig.lesson->LessonId(), "7");
    EXPECT_FALSE(rig.lesson->IsLocalLesson());
    EXPECT_EQ(rig.Focused(), "S2");
    EXPECT_EQ(rig.posted, (std::vector<ViewRequest>{c.save}));
    EXPECT_EQ(rig.lesson->MayEdit(), c.save == ViewRequest::ShowSave);
    if (c.listed)
        EXPECT_EQ(rig.catalog->LoadedNode(), rig.catalog->Catalog().Root()->FirstChild->FirstChild);
    else
        EXPECT_EQ(rig.lesson->LessonTitle(), Local("英语 - 第七课"));
    const std::string download = LoopbackServer::BodyOf(
        rig.fixture.server.Requests().at(rig.fixture.server.Requests().size() - 3));
    EXPECT_NE(download.find("FileID=7"), std::string::npos) << download.substr(0, 300);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogLesson,
    ::testing::Values(CatalogCase{"listed", true, "0 1", ViewRequest::ShowSave},
                      CatalogCase{"not_listed", false, "0 0", ViewRequest::HideSave}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace vorel::test
