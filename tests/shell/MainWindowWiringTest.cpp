// The main window with its parts connected: the login and the catalog against
// a scripted loopback server, the start-up order, saving and closing with the
// catalog, the lesson view's dictation entries and the practice controls.
#include "AudioTestSupport.h"
#include "accounts/qt/AccountCommands.h"
#include "accounts/qt/ChgPwdForm.h"
#include "accounts/qt/LoginForm.h"
#include "accounts/qt/PwdQAForm.h"
#include "audio/PracticeStage.h"
#include "audio/TDXAudioOut.h"
#include "audio/qt/PracticeControls.h"
#include "dictation/qt/ListenViewForm.h"
#include "dictation/qt/ListenWriteForm.h"
#include "lesson/CatalogTestSupport.h"
#include "lesson/DirListClass1.h"
#include "lesson/DirTreeLogic.h"
#include "lesson/LessonDocument.h"
#include "lesson/qt/DirForm.h"
#include "lesson/qt/DirTreeCtrl.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "net/NetTestSupport.h"
#include "net/Protocol.h"
#include "objectdb/InMemoryCredentialStore.h"
#include "review/qt/ReviewCommands.h"
#include "review/qt/ReviewForm.h"
#include "shell/qt/LearnForm.h"
#include "shell/qt/PracticeWiring.h"
#include "shell/qt/ProgramObjects.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>

namespace vorel::test {
namespace {

// The server's windows of the start-up are only recorded; the version check
// and the announcements have their own tests.
class WiredForm : public LearnForm {
public:
    using LearnForm::LearnForm;
    // The start-up hooks that ran, in call order; each test compares this list to the sequence it
    // expects.
    std::vector<std::string> steps;
    // What CheckVersion returns. The "update runs" case sets it and expects the steps {"version",
    // "end"}: a true answer leads the start-up to EndForUpdate instead of the login.
    bool updateRuns = false;

protected:
    // Records the call and answers from updateRuns without asking the server. In the installed
    // start-up the steps lack "version" even though the server sees CHECK_VERSION.
    bool CheckVersion(bool) override {
        steps.push_back("version");
        return updateRuns;
    }
    // Records the step, then runs the real login, so the login dialog and the server requests
    // still happen.
    void Login() override {
        steps.push_back("login");
        LearnForm::Login();
    }
    // The bulletin, forum and update-exit hooks are only recorded; no window opens and the program
    // does not end.
    void ShowBulletins() override { steps.push_back("bulletins"); }
    void ShowForum() override { steps.push_back("forum"); }
    void EndForUpdate() override { steps.push_back("end"); }

public:
    // The folder the learner picks for a local lesson; empty: cancelled.
    std::string localFolder;
    // How often a folder was asked for. The close test expects 1 exactly when the first
    // confirmation was answered yes.
    int foldersAsked = 0;

protected:
    // Answers with localFolder instead of a folder dialog; an empty string acts as a cancelled
    // choice.
    QString ChooseLocalLessonFolder() override {
        ++foldersAsked;
        return QString::fromStdString(localFolder);
    }
};

// One wired main window with its own loopback server and folders. Declaration order matters:
// objects is built from server.Root(), and the directory strings are set before the constructor
// body calls Open.
struct WiredRig {
    LoopbackServer server;
    TempDir programDir;
    TempDir lessonDir;
    std::string directory;
    // Set: an installed program with its data there.
    std::string dataDirectory;
    ProgramObjects objects{server.Root()};
    RecordingWindows windows;
    InMemoryCredentialStore store;
    std::unique_ptr<WiredForm> form;

    // An empty programDirectory falls back to the rig's own programDir. A non-empty installedData
    // builds the form from a ProgramPlace, as an installed program whose data lives elsewhere.
    explicit WiredRig(std::string programDirectory = {}, std::string installedData = {})
        : directory(programDirectory.empty() ? programDir.Path().string()
                                             : std::move(programDirectory)),
          dataDirectory(std::move(installedData)) {
        // Set before the form is built: audio goes to a recording device, and transfer windows go
        // to the windows recorder.
        objects.AudioOut().CreateDevice(std::make_unique<RecordingSoundDevice>());
        objects.NetClient().SetTransferWindows(&windows);
        Open();
    }
    // The form is destroyed before the store, objects and server it points into.
    ~WiredRig() { form.reset(); }
    // Used by the constructor. Each form gets the in-memory credential store, so a saved password
    // lands there.
    void Open() {
        form = dataDirectory.empty() ? std::make_unique<WiredForm>(objects, directory)
                                     : std::make_unique<WiredForm>(
                                           objects, ProgramPlace{directory, dataDirectory, false});
        form->Accounts().SetCredentialStore(&store);
    }
    // The next login dialog: OK as ann, or Cancel.
    static void AnswerLogin(bool ok) {
        // singleShot(0) queues the answer so that it runs once the dialog's modal loop is
        // spinning. Call this before the trigger that opens the dialog; an ASSERT inside the
        // lambda leaves only the lambda.
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<LoginForm*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (!ok) {
                dialog->reject();
                return;
            }
            dialog->UserNameCombo()->setEditText(QStringLiteral("ann"));
            dialog->PasswordEdit()->setText(QStringLiteral("pw"));
            // Unchecked, so this login does not ask the store to keep the password.
            dialog->SavePasswordCheck()->setChecked(false);
            dialog->ConfirmLogin();
        });
    }
    // Scripts the two replies in the order the login consumes them: first the authentication
    // reply, then a compressed catalog with one top-level entry, "Lesson 7" with id 7. Actions
    // then reads AUTHENTICATE, DOWNLOAD_BY_ID.
    void LogIn() {
        server.Script({LoopbackServer::Ok("0 5")});
        server.Script({LoopbackServer::Ok(Compressed(TopLevelCatalog({{"Lesson 7", 7}})))});
        AnswerLogin(true);
        form->LoginButton()->trigger();
    }
    // The assist menu's item texts in order; separators come out as empty strings.
    QStringList MenuTexts() const {
        QStringList texts;
        for (QAction* item : form->AssistMenu()->actions())
            texts << item->text();
        return texts;
    }
    // One entry per request: the ActionName value from either a form-encoded body ("ActionName=")
    // or a multipart field. The "?" entry keeps the list aligned with Requests(), so tests can
    // slice both at the same index.
    std::vector<std::string> Actions() {
        std::vector<std::string> actions;
        for (const auto& request : server.Requests()) {
            const std::string body = LoopbackServer::BodyOf(request);
            std::string key = "ActionName=";
            size_t at = body.find(key);
            if (at == std::string::npos) {
                key = "name=\"ActionName\"\r\n\r\n";
                at = body.find(key);
            }
            if (at == std::string::npos) {
                actions.push_back("?");
                continue;
            }
            const size_t start = at + key.size();
            // The value ends at the next '&' or '\r'. Example: for "a=1&ActionName=UPLOAD2&b=2"
            // start points just after "=" and the result is "UPLOAD2". With no terminator,
            // find_first_of gives npos and substr runs to the end.
            actions.push_back(body.substr(start, body.find_first_of("&\r", start) - start));
        }
        return actions;
    }
};

// Before a login, the record, logout and password items are disabled and no user name is shown.
TEST(MainWindowWiring, MenuOrderAndTheAccountStatesBeforeAndAfterALogin) {
    WiredRig rig;
    LearnForm& form = *rig.form;
    EXPECT_EQ(
        rig.MenuTexts(),
        (QStringList{QStringLiteral("打开本地课程..."), QStringLiteral("另存为本地课程..."),
                     QStringLiteral("删除本课录音..."), QString(), QStringLiteral("检查新版本"),
                     QStringLiteral("口令恢复"), QStringLiteral("注销"),
                     QStringLiteral("今日复习..."), QStringLiteral("查看听写记录"),
                     QStringLiteral("公告信息"), QStringLiteral("用户论坛"), QString(),
                     QStringLiteral("致谢..."), QStringLiteral("关于...")}));
    EXPECT_FALSE(form.RecordsItem()->isEnabled());
    EXPECT_FALSE(form.LogoutItem()->isEnabled());
    EXPECT_FALSE(form.PasswordButton()->isEnabled());
    EXPECT_TRUE(form.UserNameLabel()->text().isEmpty());

    // After the login those items are enabled and the recovery item is renamed. The catalog holds
    // the one scripted entry, and exactly two requests were sent.
    rig.LogIn();
    EXPECT_TRUE(form.RecordsItem()->isEnabled());
    EXPECT_TRUE(form.LogoutItem()->isEnabled());
    EXPECT_TRUE(form.PasswordButton()->isEnabled());
    EXPECT_EQ(form.PasswordItem()->text(), QStringLiteral("重设口令恢复"));
    EXPECT_EQ(form.UserNameLabel()->text(), QStringLiteral("ann"));
    EXPECT_TRUE(form.HasLoggedIn());
    EXPECT_EQ(form.CatalogView().model()->rowCount(), 1);
    EXPECT_EQ(rig.Actions(), (std::vector<std::string>{"AUTHENTICATE", "DOWNLOAD_BY_ID"}));
}

// The next modal dialog of type Dialog, driven by fill.
template <typename Dialog> void OnDialog(std::function<void(Dialog&)> fill) {
    // Generic form of AnswerLogin: fill runs on the next modal widget cast to Dialog. Schedule it
    // before the action that opens the dialog.
    QTimer::singleShot(0, [fill = std::move(fill)] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        fill(*dialog);
    });
}

// Each account action and the local save set the notice label; a cancel or a save with nothing
// changed leaves it empty.
TEST(MainWindowWiring, PasswordChangesRecoveriesAndLocalSavesSaySoInTheStatusBar) {
    WiredRig rig;
    LearnForm& form = *rig.form;
    const auto notice = [&] { return form.NoticeLabel()->text(); };
    EXPECT_EQ(notice(), QString());

    // Recovery, before a login.
    rig.server.Script({LoopbackServer::Ok("0")});
    // Recovery before any login. The dialog is filled and submitted from the queued callback,
    // consuming the single "0" reply scripted above.
    OnDialog<PwdQAForm>([](PwdQAForm& dialog) {
        dialog.Question(0)->setEditText(QStringLiteral("Q"));
        dialog.Answer(0)->setText(QStringLiteral("A"));
        dialog.RecoverName()->setText(QStringLiteral("ann"));
        dialog.RecoverNewPassword()->setText(QStringLiteral("n"));
        dialog.RecoverConfirm()->setText(QStringLiteral("n"));
        dialog.ChangeButton()->click();
    });
    form.PasswordItem()->trigger();
    EXPECT_EQ(notice(), QStringLiteral("密码已重设，请用新密码登录"));

    rig.LogIn();
    // A cancelled change says nothing.
    form.NoticeLabel()->clear();
    // Rejected without touching a field; no reply is scripted for this attempt.
    OnDialog<ChgPwdForm>([](ChgPwdForm& dialog) { dialog.reject(); });
    form.PasswordButton()->trigger();
    EXPECT_EQ(notice(), QString());
    // One reply for the password change that follows. The last action recorded must be CHANGE_PWD.
    rig.server.Script({LoopbackServer::Ok("0")});
    OnDialog<ChgPwdForm>([](ChgPwdForm& dialog) {
        dialog.OldPasswordEdit()->setText(QStringLiteral("pw"));
        dialog.PasswordEdit()->setText(QStringLiteral("new"));
        dialog.ConfirmEdit()->setText(QStringLiteral("new"));
        dialog.ChangeButton()->click();
    });
    form.PasswordButton()->trigger();
    EXPECT_EQ(notice(), QStringLiteral("密码已修改"));
    EXPECT_EQ(rig.Actions().back(), "CHANGE_PWD");

    // A local lesson saved to its own folder.
    const std::string mp3 = rig.lessonDir.File("lesson.mp3");
    // Copies the fixture into lessonDir so the local lesson has its own folder; lesson.info is
    // expected to appear beside it.
    std::filesystem::copy_file(AudioFixturePath("cbr48-mono.mp3"), mp3);
    form.OpenLocalLesson(mp3);
    form.NoticeLabel()->clear();
    form.SaveButton()->trigger(); // nothing changed: nothing to say
    EXPECT_EQ(notice(), QString());
    // Marked modified by hand, so this second save has something to write and reports it.
    form.Lesson().SetInfoModified(true);
    form.SaveButton()->trigger();
    EXPECT_TRUE(std::filesystem::exists(rig.lessonDir.File("lesson.info")));
    EXPECT_EQ(notice(), QStringLiteral("本地课程已保存"));
}

// "忘记密码?" in the login dialog: the recovery, then the login with the new
// password goes on as any login does, and the status bar says what happened.
TEST(MainWindowWiring, ARecoveryFromTheLoginDialogLogsInWithTheNewPassword) {
    // Three replies in the order the requests go out: RECOVER_PWD, then AUTHENTICATE, then
    // DOWNLOAD_BY_ID.
    WiredRig rig;
    LearnForm& form = *rig.form;
    rig.server.Script({LoopbackServer::Ok("0")});
    rig.server.Script({LoopbackServer::Ok("0 9")});
    rig.server.Script({LoopbackServer::Ok(Compressed(TopLevelCatalog({{"Lesson 7", 7}})))});
    // Nested dialogs. The recovery callback is queued from inside the login dialog's callback,
    // before ForgotButton opens the recovery dialog, so it fires within that dialog's own modal
    // loop.
    OnDialog<LoginForm>([](LoginForm& login) {
        login.UserNameCombo()->setEditText(QStringLiteral("ann"));
        OnDialog<PwdQAForm>([](PwdQAForm& recovery) {
            // The recovery dialog starts with the user name already typed into the login dialog.
            EXPECT_EQ(recovery.RecoverName()->text(), QStringLiteral("ann"));
            recovery.Answer(0)->setText(QStringLiteral("A"));
            recovery.RecoverNewPassword()->setText(QStringLiteral("n"));
            recovery.RecoverConfirm()->setText(QStringLiteral("n"));
            recovery.ChangeButton()->click();
        });
        login.ForgotButton()->click();
    });
    form.LoginButton()->trigger();
    EXPECT_EQ(rig.Actions(),
              (std::vector<std::string>{"RECOVER_PWD", "AUTHENTICATE", "DOWNLOAD_BY_ID"}));
    EXPECT_TRUE(form.HasLoggedIn());
    EXPECT_EQ(form.UserNameLabel()->text(), QStringLiteral("ann"));
    EXPECT_EQ(form.NoticeLabel()->text(), QStringLiteral("密码已重设，已用新密码登录"));

    // A plain login afterwards says nothing of the kind.
    form.NoticeLabel()->clear();
    // A plain login afterwards leaves the notice empty: the recovery message belongs to that one
    // login.
    rig.LogIn();
    EXPECT_EQ(form.NoticeLabel()->text(), QString());
}

// After logging out, the window must match a fresh start. It must also accept a second login.
TEST(MainWindowWiring, LogOutForgetsTheSessionAndClearsTheCatalogLikeARelogin) {
    WiredRig rig;
    LearnForm& form = *rig.form;
    rig.LogIn();
    ASSERT_EQ(form.CatalogView().model()->rowCount(), 1);
    // Request count before the logout, used to show that logging out sends nothing.
    const size_t requests = rig.server.Requests().size();

    form.LogoutItem()->trigger();
    EXPECT_FALSE(form.HasLoggedIn());
    EXPECT_FALSE(rig.objects.NetClient().IsLoggedIn());
    EXPECT_EQ(rig.objects.NetClient().UserName(), "");
    EXPECT_EQ(form.CatalogView().model()->rowCount(), 0);
    EXPECT_TRUE(form.UserNameLabel()->text().isEmpty());
    EXPECT_EQ(form.PasswordItem()->text(), QStringLiteral("口令恢复"));
    EXPECT_FALSE(form.RecordsItem()->isEnabled());
    EXPECT_FALSE(form.LogoutItem()->isEnabled());
    EXPECT_FALSE(form.PasswordButton()->isEnabled());
    EXPECT_TRUE(form.LoginButton()->isEnabled());
    EXPECT_EQ(form.NoticeLabel()->text(), QStringLiteral("已注销"));
    // Logging out is local: the server is not asked.
    EXPECT_EQ(rig.server.Requests().size(), requests);

    // And the login works again from there.
    rig.LogIn();
    EXPECT_TRUE(form.HasLoggedIn());
    EXPECT_EQ(form.CatalogView().model()->rowCount(), 1);
}

// Table-driven start-up. For each case a new rig runs PostStartUp, and the recorded steps and
// account state are compared.
TEST(MainWindowWiring, StartUpChecksTheVersionLogsInAndShowsAnnouncementsOnlyWhenLoggedIn) {
    struct Case {
        const char* name;
        bool updateRuns;
        bool loginOk;
        std::vector<std::string> steps;
    };
    const std::vector<Case> cases = {
        {"logged in", false, true, {"version", "login", "bulletins"}},
        {"login cancelled", false, false, {"version", "login"}},
        {"update runs", true, true, {"version", "end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WiredRig rig;
        rig.form->updateRuns = c.updateRuns;
        // When the update runs, no login dialog appears, so nothing is answered or scripted. A
        // cancelled login scripts no replies because no request is expected.
        if (!c.updateRuns) {
            if (c.loginOk) {
                rig.server.Script({LoopbackServer::Ok("0 5")});
                rig.server.Script({LoopbackServer::Ok(Compressed(TopLevelCatalog({})))});
            }
            WiredRig::AnswerLogin(c.loginOk);
        }
        // PostStartUp posts its work; sendPostedEvents delivers the form's posted events at once,
        // so the whole start-up finishes before the checks.
        rig.form->PostStartUp();
        QCoreApplication::sendPostedEvents(rig.form.get());
        EXPECT_EQ(rig.form->steps, c.steps);
        // The account items are enabled only when the login went through and no update ended the
        // start-up.
        EXPECT_EQ(rig.form->RecordsItem()->isEnabled(), c.loginOk && !c.updateRuns);
        EXPECT_EQ(rig.form->PasswordItem()->text(), c.loginOk && !c.updateRuns
                                                        ? QStringLiteral("重设口令恢复")
                                                        : QStringLiteral("口令恢复"));
    }
}

// An installed program asks the version question only to learn that the
// server answers: a newer version is not offered, and the login follows.
TEST(MainWindowWiring, InstalledStartUpAsksTheServerThenLogsInWithoutAnUpdateQuestion) {
    // Installed program: dataDir is passed as the data directory, so the rig builds its form from
    // a ProgramPlace.
    TempDir dataDir;
    WiredRig rig({}, dataDir.Path().string());
    RecordingMessageHelpers boxes;
    // The first scripted reply answers the CHECK_VERSION request. The test only checks that no
    // message box follows and that the login comes next.
    rig.server.Script({LoopbackServer::Ok("0 99 9.9.99-999")});
    rig.server.Script({LoopbackServer::Ok("0 5")});
    rig.server.Script({LoopbackServer::Ok(Compressed(TopLevelCatalog({})))});
    WiredRig::AnswerLogin(true);
    rig.form->PostStartUp();
    QCoreApplication::sendPostedEvents(rig.form.get());
    EXPECT_EQ(rig.form->steps, (std::vector<std::string>{"login", "bulletins"}));
    EXPECT_TRUE(boxes.boxes.empty());
    const std::vector<std::string> actions = rig.Actions();
    ASSERT_GE(actions.size(), 2U);
    EXPECT_EQ(actions[0], "CHECK_VERSION");
    EXPECT_EQ(actions[1], "AUTHENTICATE");
    EXPECT_TRUE(rig.form->HasLoggedIn());
}

// A new catalog entry after a login: the catalog is modified and its lesson
// (a paragraph added) too.
void ModifyCatalogAndLesson(WiredRig& rig) {
    // Logs in, adds a catalog entry through the substituted entry dialog, then adds a paragraph
    // running from 0 to 10,000,000 to the lesson. The rows are rebuilt and the lesson marked
    // modified, so both catalog and lesson have unsaved changes.
    rig.LogIn();
    // Replaces the modal entry dialog: it names the entry "Mine", and returning true counts as
    // accepting it.
    rig.form->CatalogView().SetEntryDialogRunner([](DirForm& entry) {
        entry.NameEdit()->setText(QStringLiteral("Mine"));
        return true;
    });
    rig.form->CatalogView().setCurrentIndex(QModelIndex());
    rig.form->CatalogView().NewEntry();
    InfoTreeCtrl& view = rig.form->LessonView();
    rig.form->Lesson().Paragraphs().AddParagraph(nullptr, "1", 0, 10'000'000, "", "");
    view.RebuildRows();
    rig.form->Lesson().SetInfoModified(true);
}

// For both outcomes, SaveAll sends the catalog upload first. When that upload fails it throws, and
// the lesson is never uploaded.
TEST(MainWindowWiring, SaveAllUploadsTheCatalogFirstAndStopsWhenItFails) {
    for (const bool catalogFails : {false, true}) {
        SCOPED_TRACE(catalogFails ? "catalog upload fails" : "all saved");
        WiredRig rig;
        ModifyCatalogAndLesson(rig);
        ASSERT_TRUE(rig.form->HasUnsavedChanges());
        // Every unscripted request gets "0". With catalogFails, the one scripted "1 refused" reply
        // answers the first upload, and the test expects SaveAll to throw.
        rig.server.SetDefaultReply({LoopbackServer::Ok("0")});
        if (catalogFails)
            rig.server.Script({LoopbackServer::Ok("1 refused")});
        const size_t before = rig.server.Requests().size();
        bool raised = false;
        try {
            rig.form->SaveAll();
        } catch (const std::exception&) {
            raised = true;
        }
        EXPECT_EQ(raised, catalogFails);
        const std::vector<std::string> requests = rig.server.Requests();
        const std::vector<std::string> actions = rig.Actions();
        // The catalog's upload first; the lesson's follows only when it worked.
        const std::vector<std::string> expected =
            catalogFails ? std::vector<std::string>{"UPLOAD2"}
                         : std::vector<std::string>{"UPLOAD2", "UPLOAD2"};
        // Only the requests sent by SaveAll are compared; Actions yields one entry per request, so
        // index before lines up with Requests().
        EXPECT_EQ(std::vector<std::string>(actions.begin() + static_cast<std::ptrdiff_t>(before),
                                           actions.end()),
                  expected);
        ASSERT_GT(requests.size(), before);
        // The first new request carries the catalog path, which shows the catalog went first.
        EXPECT_NE(
            LoopbackServer::BodyOf(requests[before]).find(std::string(protocol::kCatalogPath)),
            std::string::npos);
        // Both modified flags stay set after a failure and are cleared after a full save.
        EXPECT_EQ(rig.form->CatalogView().CatalogModified(), catalogFails);
        EXPECT_EQ(rig.form->Lesson().InfoModified(), catalogFails);
    }
}

// Only the catalog is modified, not the lesson. Closing still asks twice; with both answers no,
// the window stays open and the catalog keeps its changes.
TEST(MainWindowWiring, CloseHandlerCountsTheCatalog) {
    WiredRig rig;
    rig.LogIn();
    rig.form->CatalogView().SetEntryDialogRunner([](DirForm& entry) {
        entry.NameEdit()->setText(QStringLiteral("Mine"));
        return true;
    });
    rig.form->CatalogView().setCurrentIndex(QModelIndex());
    rig.form->CatalogView().NewEntry();
    ASSERT_TRUE(rig.form->CatalogView().CatalogModified());
    ASSERT_FALSE(rig.form->Lesson().InfoModified());
    RecordingMessageHelpers boxes;
    boxes.confirmAnswers = {false, false};
    rig.form->show();
    EXPECT_FALSE(rig.form->close());
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_TRUE(rig.form->CatalogView().CatalogModified());
}

// A lesson downloaded without the right to edit it, then edited: closing
// offers a local lesson, then discarding, and never loops.
TEST(MainWindowWiring, CloseWithEditsWithoutRightsOffersALocalLesson) {
    // The served lesson: one paragraph "A" from 0 to 10,000,000, written into info, which later
    // becomes the scripted lesson download.
    const auto mp3Bytes = ReadFixtureBytes("cbr48-mono.mp3");
    InfoListClass1 served;
    served.AddParagraph(nullptr, "A", 0, 10'000'000, "", "");
    MemoryStreamClass info;
    served.SaveToStream(info, served.Root());
    struct Case {
        const char* name;
        std::deque<bool> answers;
        bool folderChosen;
        bool closes;
        bool savedLocally;
    };
    // answers are fed to the confirmations in order. A first yes asks for a folder, and with no
    // folder chosen the window stays open. A first no leads to a second question, where yes
    // discards and no keeps the window.
    const std::vector<Case> cases = {
        {"saved as a local lesson", {true}, true, true, true},
        {"no folder chosen: the window stays", {true}, false, false, false},
        {"discarded", {false, true}, true, true, false},
        {"kept", {false, false}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WiredRig rig;
        rig.LogIn();
        // Two replies for DownloadLesson, audio first and then the info stream, in the order the
        // download requests them.
        rig.server.Script(
            {LoopbackServer::Ok(Compressed(std::string(mp3Bytes.begin(), mp3Bytes.end())))});
        rig.server.Script({LoopbackServer::Ok(Compressed(Contents(info)))});
        LessonDocument& lesson = rig.form->Lesson();
        lesson.DownloadLesson("7");
        lesson.SetLessonTitle("Lesson 7");
        ASSERT_FALSE(lesson.MayEdit());
        // Adding child "B" from 10,000,000 to 20,000,000 edits a lesson the learner may not edit,
        // which is the case under test.
        lesson.NewParagraph(NewParagraphMode::Child, nullptr, [] {
            InfoRec1 values;
            values.Description = "B";
            values.StartPos = 10'000'000;
            values.EndPos = 20'000'000;
            return values;
        }());
        if (c.folderChosen)
            rig.form->localFolder = rig.lessonDir.Path().string();
        const size_t requests = rig.server.Requests().size();
        RecordingMessageHelpers boxes;
        boxes.confirmAnswers = c.answers;
        EXPECT_EQ(rig.form->MayClose(), c.closes);
        EXPECT_EQ(boxes.boxes.size(), c.answers.size());
        // The folder is asked for only after a yes to the first question.
        EXPECT_EQ(rig.form->foldersAsked, c.answers.front() ? 1 : 0);
        // Closing never contacts the server, whatever the answers.
        EXPECT_EQ(rig.server.Requests().size(), requests);
        EXPECT_EQ(std::filesystem::exists(rig.lessonDir.File("Lesson 7.info")), c.savedLocally);
        EXPECT_EQ(lesson.IsLocalLesson(), c.savedLocally);
        EXPECT_EQ(rig.form->SaveButton()->isVisible(), c.savedLocally);
        // Stops playback before the rig and its recording device go away.
        rig.objects.AudioOut().Stop(false);
    }
}

// The catalog's item and the forum menu item both lead to ShowForum, giving two "forum" steps.
TEST(MainWindowWiring, PopupsOfferDictationItsRecordsAndTheForum) {
    WiredRig rig;
    for (QAction* item : rig.form->CatalogView().PreparedPopup().actions())
        if (item->text() == QStringLiteral("没有我要的"))
            item->trigger();
    rig.form->ForumItem()->trigger();
    EXPECT_EQ(rig.form->steps, (std::vector<std::string>{"forum", "forum"}));

    QStringList visible;
    // The popup's visibility is settled only after UpdatePopupMenu, so it runs before the items
    // are read.
    rig.form->LessonView().UpdatePopupMenu();
    for (QAction* item : rig.form->LessonView().PopupMenu()->actions())
        if (item->isVisible())
            visible << item->text();
    EXPECT_TRUE(visible.contains(QStringLiteral("听写")));
    EXPECT_TRUE(visible.contains(QStringLiteral("查看听写记录")));
}

// The review queue in the main window: h and a missed dictation queue
// sentences of the loaded lesson, the status bar counts the due ones, and
// the queue survives a restart.
TEST(MainWindowWiring, KeyHAndAMissedDictationQueueSentencesForReview) {
    // The program folder lives outside the rig, so the second rig opens the same database and sees
    // the saved queue.
    TempDir programDir;
    auto rig = std::make_unique<WiredRig>(programDir.Path().string());
    const std::string mp3 = rig->lessonDir.File("talk.mp3");
    std::filesystem::copy_file(AudioFixturePath("cbr48-mono.mp3"), mp3);
    rig->form->OpenLocalLesson(mp3);
    LessonDocument& lesson = rig->form->Lesson();
    // Paragraph P holds S1 with text "one two three four", followed by S2 with text "five six".
    // Saving the lesson lets the dictation and the review queue refer to them.
    LinkNode* p =
        lesson.NewParagraph(NewParagraphMode::Child, nullptr, InfoRec1{"P", "", 10'000'000, "", 0});
    LinkNode* s1 = lesson.NewParagraph(NewParagraphMode::Child, p,
                                       InfoRec1{"S1", "", 5'000'000, "one two three four", 0});
    LinkNode* s2 = lesson.NewParagraph(NewParagraphMode::After, s1,
                                       InfoRec1{"S2", "", 10'000'000, "five six", 5'000'000});
    ASSERT_TRUE(lesson.SaveLesson());
    rig->form->LessonView().RebuildRows();
    QLabel* due = rig->form->Review().DueLabel();
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->parent(), rig->form->statusBar());
    EXPECT_EQ(due->text(), QStringLiteral("今日待复习 0 句"));
    EXPECT_TRUE(rig->form->LessonView().KeyHelpText().contains(QStringLiteral("标为难句")));

    // With S2 focused, pressing h queues exactly that sentence and sets the notice.
    rig->form->LessonView().FocusParagraph(s2);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, QStringLiteral("h"));
    QApplication::sendEvent(&rig->form->LessonView(), &press);
    ASSERT_EQ(rig->form->Review().Queue().Items().size(), 1u);
    EXPECT_EQ(rig->form->NoticeLabel()->text(),
              QStringLiteral("已标为“难”，明天起出现在今日复习中"));

    // A dictation of both sentences: S1 half right is queued, S2 was already.
    OnDialog<ListenWriteForm>([](ListenWriteForm& dictation) {
        dictation.AnswerEdit->setPlainText(QStringLiteral("one two"));
        dictation.NextSentence();
        dictation.AnswerEdit->setPlainText(QStringLiteral("five six"));
        QTimer::singleShot(0, [] {
            auto* view = qobject_cast<ListenViewForm*>(QApplication::activeModalWidget());
            ASSERT_NE(view, nullptr);
            view->reject();
        });
        dictation.SaveDictation();
    });
    rig->form->StartDictation(p);
    const auto& items = rig->form->Review().Queue().Items();
    // Only S1 is added by the dictation; S2 was already queued by h, so the queue has two items,
    // with S1 second.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].Entry.Sentence.Description, "S1");
    EXPECT_EQ(rig->form->NoticeLabel()->text(), QStringLiteral("1 句得分低于 80%，已加入复习队列"));

    for (QAction* item : rig->form->AssistMenu()->actions())
        if (item->text() == QStringLiteral("今日复习..."))
            item->trigger();
    ASSERT_NE(rig->form->Review().Form(), nullptr);
    EXPECT_TRUE(rig->form->Review().Form()->isVisible());
    // Both items become due tomorrow, so today's review list is empty.
    EXPECT_EQ(rig->form->Review().Form()->List()->topLevelItemCount(), 0) << "due tomorrow";

    // The first rig is destroyed, closing its database, before the second rig opens the same
    // folder.
    rig.reset();
    WiredRig again(programDir.Path().string());
    EXPECT_EQ(again.form->Review().Queue().Items().size(), 2u);
    EXPECT_EQ(again.form->Review().DueLabel()->text(), QStringLiteral("今日待复习 0 句"));
}

// Tempo starts at 100. One '[' must bring it below 100, and two ']' above 100, with the controls
// showing the same value each time.
TEST(MainWindowWiring, BracketKeysChangeTheTempoAndPracticeSettingsSurviveARestart) {
    TempDir programDir;
    auto rig = std::make_unique<WiredRig>(programDir.Path().string());
    PracticeControls& controls = rig->form->Practice().Controls();
    EXPECT_EQ(rig->objects.Practice().Settings().TempoPercent, 100);
    // Key presses go straight to the lesson view, where the bracket keys are handled.
    const auto key = [&](Qt::Key code, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(&rig->form->LessonView(), &press);
    };
    key(Qt::Key_BracketLeft, QStringLiteral("["));
    const int32_t slower = rig->objects.Practice().Settings().TempoPercent;
    EXPECT_LT(slower, 100);
    EXPECT_EQ(controls.Settings().TempoPercent, slower);
    key(Qt::Key_BracketRight, QStringLiteral("]"));
    key(Qt::Key_BracketRight, QStringLiteral("]"));
    const int32_t faster = rig->objects.Practice().Settings().TempoPercent;
    EXPECT_GT(faster, 100);
    EXPECT_EQ(controls.Settings().TempoPercent, faster);

    // A new run of the program: fresh objects, the same database file.
    rig.reset();
    WiredRig again(programDir.Path().string());
    EXPECT_EQ(again.objects.Practice().Settings().TempoPercent, faster);
    EXPECT_EQ(again.form->Practice().Controls().Settings().TempoPercent, faster);
}

} // namespace
} // namespace vorel::test
