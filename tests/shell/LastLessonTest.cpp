// The last lesson and its focused paragraph across restarts of the main
// window on the same database file: a local lesson from its files, a catalog
// lesson from a loopback server after the login, and what the learner reads
// when it cannot come back.
#include "AudioTestSupport.h"
#include "accounts/qt/AccountCommands.h"
#include "accounts/qt/LoginForm.h"
#include "audio/TDXAudioOut.h"
#include "lesson/CatalogTestSupport.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonDocument.h"
#include "lesson/LessonFiles.h"
#include "lesson/qt/DirItemModel.h"
#include "lesson/qt/DirTreeCtrl.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "net/NetTestSupport.h"
#include "objectdb/InMemoryCredentialStore.h"
#include "objectdb/ObjectDBMSClass.h"
#include "objectdb/ProgramDatabase.h"
#include "shell/LastLessonStore.h"
#include "shell/qt/LastLessonKeeper.h"
#include "shell/qt/LearnForm.h"
#include "shell/qt/ProgramObjects.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace vorel::test {
namespace {

constexpr int64_t kSecond = 10'000'000;

// The start-up without the version check and the announcements, whose
// windows have tests of their own.
class StartingForm : public LearnForm {
public:
    using LearnForm::LearnForm;
    bool logIn = false;

protected:
    bool CheckVersion(bool) override { return false; }
    void Login() override {
        if (logIn)
            LearnForm::Login();
    }
    void ShowBulletins() override {}
};

// Section "A" with the sentences "A1" and "A2", then section "B".
void AddParagraphs(InfoListClass1& paragraphs) {
    LinkNode* a = paragraphs.AddParagraph(nullptr, "A", 0, 2 * kSecond, "", "");
    paragraphs.AddParagraph(a, "A1", 0, kSecond, "", "");
    paragraphs.AddParagraph(a, "A2", kSecond, 2 * kSecond, "", "");
    paragraphs.AddParagraph(nullptr, "B", 2 * kSecond, 3 * kSecond, "", "");
}

std::string Description(const LinkNode* node) {
    const InfoRec1* record = InfoListClass1::Record(node);
    return record ? record->Description : "<none>";
}

// One program folder that the main window is started on again and again,
// with a lesson folder and a loopback server beside it.
struct RestartRig {
    LoopbackServer server;
    TempDir programDir;
    TempDir lessonDir;
    RecordingWindows windows;
    InMemoryCredentialStore store;
    // A program's objects and its main window, one pair per start.
    std::unique_ptr<ProgramObjects> objects;
    std::unique_ptr<StartingForm> form;

    ~RestartRig() {
        form.reset();
        objects.reset();
    }

    // A new start on the program folder; the one before ends first.
    StartingForm& Open() {
        form.reset();
        objects = std::make_unique<ProgramObjects>(server.Root());
        objects->AudioOut().CreateDevice(std::make_unique<RecordingSoundDevice>());
        objects->NetClient().SetTransferWindows(&windows);
        form = std::make_unique<StartingForm>(*objects, programDir.Path().string());
        form->Accounts().SetCredentialStore(&store);
        return *form;
    }
    // The start-up, logging in or not; afterwards the server answers with
    // then (after the login's replies).
    void StartUp(bool logIn, const std::vector<std::string>& then = {}) {
        form->logIn = logIn;
        if (logIn)
            AnswerLogin(then);
        form->PostStartUp();
        QCoreApplication::sendPostedEvents(form.get());
    }
    // The next login dialog logs in as ann.
    void AnswerLogin(const std::vector<std::string>& then) {
        server.Script({LoopbackServer::Ok("0 5")});
        server.Script({LoopbackServer::Ok(Compressed(TopLevelCatalog({{"Lesson 7", 7}})))});
        for (const std::string& reply : then)
            server.Script({reply});
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<LoginForm*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->UserNameCombo()->setEditText(QStringLiteral("ann"));
            dialog->PasswordEdit()->setText(QStringLiteral("pw"));
            dialog->SavePasswordCheck()->setChecked(false);
            dialog->ConfirmLogin();
        });
    }
    // The replies of one load of lesson 7: audio, paragraphs and rights.
    static std::vector<std::string> LessonReplies() {
        const auto mp3 = ReadFixtureBytes("cbr48-mono.mp3");
        InfoListClass1 paragraphs;
        AddParagraphs(paragraphs);
        MemoryStreamClass info;
        paragraphs.SaveToStream(info, paragraphs.Root());
        return {LoopbackServer::Ok(Compressed(std::string(mp3.begin(), mp3.end()))),
                LoopbackServer::Ok(Compressed(Contents(info))), LoopbackServer::Ok("0 0")};
    }
    void ServeLesson() {
        for (const std::string& reply : LessonReplies())
            server.Script({reply});
    }
    // A local lesson: the fixture's recording with the paragraphs beside it.
    std::string WriteLocalLesson() {
        const std::string mp3 = lessonDir.File("lesson.mp3");
        std::filesystem::copy_file(AudioFixturePath("cbr48-mono.mp3"), mp3);
        InfoListClass1 paragraphs;
        AddParagraphs(paragraphs);
        LessonFiles::SaveInfoFile(paragraphs, lessonDir.File("lesson.info"));
        return mp3;
    }
    void Focus(const char* description) {
        InfoTreeCtrl& view = form->LessonView();
        for (LinkNode* node : {Root()->FirstChild, Root()->FirstChild->FirstChild,
                               Root()->FirstChild->LastChild, Root()->LastChild})
            if (Description(node) == description)
                view.FocusParagraph(node);
        ASSERT_EQ(Focused(), description);
    }
    LinkNode* Root() const { return form->Lesson().Paragraphs().Root(); }
    std::string Focused() const { return Description(form->LessonView().FocusedParagraph()); }
    QString Notice() const { return form->NoticeLabel()->text(); }
    void Stop() { objects->AudioOut().Stop(false); }
};

TEST(LastLesson, ALocalLessonComesBackWithItsSentenceFocused) {
    RestartRig rig;
    const std::string mp3 = rig.WriteLocalLesson();
    rig.Open().OpenLocalLesson(mp3);
    rig.Focus("A2");
    rig.Open();
    // Nothing is reopened before the start-up.
    EXPECT_FALSE(rig.form->Lesson().IsLocalLesson());
    RecordingMessageHelpers boxes;
    rig.StartUp(false);
    EXPECT_TRUE(rig.form->Lesson().IsLocalLesson());
    EXPECT_EQ(rig.form->Lesson().LocalInfoPath(), rig.lessonDir.File("lesson.info"));
    EXPECT_EQ(rig.Focused(), "A2");
    EXPECT_TRUE(boxes.boxes.empty());

    // Another focus is kept at the next close; then the files go.
    rig.Focus("B");
    rig.Open();
    rig.StartUp(false);
    EXPECT_EQ(rig.Focused(), "B");
    rig.Stop();
    rig.form.reset();
    std::filesystem::remove(mp3);
    rig.Open();
    rig.StartUp(false);
    EXPECT_FALSE(rig.form->Lesson().IsLocalLesson());
    EXPECT_EQ(rig.Notice(), QStringLiteral("上次的本地课程已不存在"));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST(LastLesson, ACatalogLessonComesBackAfterTheLoginFromTheServer) {
    RestartRig rig;
    rig.Open();
    rig.StartUp(true);
    ASSERT_TRUE(rig.form->HasLoggedIn());
    DirTreeCtrl& catalog = rig.form->CatalogView();
    LinkNode* entry = catalog.Logic().Catalog().Root()->FirstChild;
    catalog.setCurrentIndex(catalog.Model().IndexOf(entry));
    rig.ServeLesson();
    catalog.LoadLesson();
    ASSERT_EQ(rig.form->Lesson().LessonId(), "7");
    rig.Focus("A1");
    rig.Stop();

    RecordingMessageHelpers boxes;
    rig.Open();
    rig.StartUp(true, RestartRig::LessonReplies());
    EXPECT_EQ(rig.form->Lesson().LessonId(), "7");
    EXPECT_EQ(rig.Focused(), "A1");
    EXPECT_EQ(rig.form->CatalogView().Logic().LoadedNode(),
              rig.form->CatalogView().Logic().Catalog().Root()->FirstChild);
    EXPECT_TRUE(boxes.boxes.empty());
    rig.Stop();
}

// The catalog lesson cannot come back: a word in the status bar, no box,
// and the catalog is there to try again.
TEST(LastLesson, ACatalogLessonThatCannotComeBackLeavesAWordAndTheCatalog) {
    RestartRig rig;
    {
        // As if lesson 7 was open when the program ended.
        ObjectDBMSClass manager;
        ProgramDatabase program(manager);
        program.Open(rig.programDir.Path());
        LastLessonStore(manager).Save({LastLesson::Kind::Catalog, "7", {1}});
    }
    RecordingMessageHelpers boxes;

    // Not logged in: the lesson waits for the login ("重新登录"), once.
    rig.Open();
    rig.StartUp(false);
    EXPECT_EQ(rig.form->Lesson().LessonId(), "-1");
    EXPECT_EQ(rig.Notice(), QStringLiteral("登录后将载入上次的课程"));
    rig.form->logIn = true;
    rig.AnswerLogin(RestartRig::LessonReplies());
    rig.form->LoginButton()->trigger();
    EXPECT_EQ(rig.form->Lesson().LessonId(), "7");
    EXPECT_EQ(rig.Focused(), "B");
    rig.Stop();
    const size_t requests = rig.server.Requests().size();
    rig.AnswerLogin({});
    rig.form->LoginButton()->trigger();
    // Only the login and the catalog: the lesson is not fetched again.
    EXPECT_EQ(rig.server.Requests().size(), requests + 2);
    EXPECT_EQ(rig.form->Lesson().LessonId(), "7");

    // The download fails: the entry is focused, Enter loads it.
    rig.Open();
    rig.StartUp(true, {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"});
    EXPECT_NE(rig.form->Lesson().LessonId(), "7");
    EXPECT_EQ(rig.Notice(), QStringLiteral("上次的课程未能载入，可在课程目录中按回车重试"));
    DirTreeCtrl& catalog = rig.form->CatalogView();
    EXPECT_EQ(catalog.Model().Node(catalog.currentIndex()),
              catalog.Logic().Catalog().Root()->FirstChild);
    rig.ServeLesson();
    catalog.LoadLesson();
    EXPECT_EQ(rig.form->Lesson().LessonId(), "7");
    rig.Stop();
    EXPECT_TRUE(boxes.boxes.empty());

    // Gone from the catalog.
    {
        rig.form.reset();
        ObjectDBMSClass manager;
        ProgramDatabase program(manager);
        program.Open(rig.programDir.Path());
        LastLessonStore(manager).Save({LastLesson::Kind::Catalog, "8", {}});
    }
    rig.Open();
    rig.StartUp(true);
    EXPECT_EQ(rig.form->Lesson().LessonId(), "-1");
    EXPECT_EQ(rig.Notice(), QStringLiteral("上次的课程已不在课程目录中"));
}

TEST(LastLesson, FocusPathsFindTheParagraphOrTheDeepestThatRemains) {
    InfoListClass1 paragraphs;
    AddParagraphs(paragraphs);
    LinkNode* root = paragraphs.Root();
    struct Case {
        std::vector<int32_t> path;
        const char* found;
    };
    const std::vector<Case> cases = {
        {{0, 1}, "A2"},  {{1}, "B"},     {{0, 5}, "A"},    {{1, 0}, "B"},
        {{7}, "<none>"}, {{}, "<none>"}, {{-1}, "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Description(LastLessonKeeper::NodeAt(root, c.path)), c.found) << c.found;
    EXPECT_EQ(LastLessonKeeper::PathOf(root->FirstChild->LastChild), (std::vector<int32_t>{0, 1}));
}

} // namespace
} // namespace vorel::test
