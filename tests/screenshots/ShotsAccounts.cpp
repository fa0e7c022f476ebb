// The account dialogs, the catalog entry dialog and the catalog view.
#include "Screenshot.h"
#include "foundation/ActionTable.h"

#include "accounts/PasswordFormModel.h"
#include "accounts/RecoveryQuestionsStore.h"
#include "accounts/UserSaveClass.h"
#include "accounts/qt/ChgPwdForm.h"
#include "accounts/qt/LoginForm.h"
#include "accounts/qt/PwdQAForm.h"
#include "foundation/TextCodec.h"
#include "lesson/RecordingLessonView.h"
#include "lesson/qt/DirForm.h"
#include "lesson/qt/DirItemModel.h"
#include "lesson/qt/DirTreeCtrl.h"
#include "net/NetTestSupport.h"
#include "objectdb/InMemoryCredentialStore.h"
#include "objectdb/ObjectDBMSClass.h"
#include "shell/qt/VorelApplication.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

using vorel::screenshots::Register;
using vorel::screenshots::Save;
using namespace vorel;

// A database with two saved users, the first with a remembered password.
struct Accounts {
    // Each shot gets its own database file in a fresh temporary directory, so one shot's users
    // never show up in another.
    test::TempDir dir;
    ObjectDBMSClass dbms;
    InMemoryCredentialStore store;
    NetClass net{"http://127.0.0.1:9/"};

    Accounts() {
        // The title is set first, so every dialog built from these accounts shows the same name.
        VorelApplication::SetTitle(QStringLiteral("Vorel"));
        dbms.Connection().SetDatabaseName(dir.File("Vorel.xDB"));
        UserSaveClass users(&store);
        // The name goes through Local like the other stored strings. true marks the password
        // "secret" as remembered, while "learner" has an empty password and false.
        users.AddUser(Local("王小明"), "secret", true);
        users.AddUser("learner", "", false);
        // The users are written to the database before any form is built from it.
        users.SaveUsers(dbms);
    }
};

// Two registered shots share this helper; only register mode fills in a new name, a password and a
// matching confirmation.
void LoginShot(const QString& directory, const QString& name, LoginMode mode) {
    Accounts accounts;
    LoginForm form(accounts.net, accounts.dbms, &accounts.store);
    form.SetMode(mode);
    if (mode == LoginMode::Register) {
        form.UserNameCombo()->setEditText(QStringLiteral("新同学"));
        form.PasswordEdit()->setText(QStringLiteral("abcdef"));
        form.ConfirmEdit()->setText(QStringLiteral("abcdef"));
    }
    Save(form, directory, name);
}

// The name given to Register and the one passed on to Save are the same string, so picking a shot
// by NAME on the command line selects the file it writes.
const Register login{QStringLiteral("login-dialog"), [](const QString& directory) {
                         LoginShot(directory, QStringLiteral("login-dialog"), LoginMode::LogIn);
                     }};

const Register registration{QStringLiteral("login-dialog-register"), [](const QString& directory) {
                                LoginShot(directory, QStringLiteral("login-dialog-register"),
                                          LoginMode::Register);
                            }};

const Register changePassword{QStringLiteral("password-change"), [](const QString& directory) {
                                  Accounts accounts;
                                  // ChgPwdForm and PwdQAForm take the database by pointer, while
                                  // LoginForm takes it by reference.
                                  ChgPwdForm form(accounts.net, &accounts.dbms, &accounts.store);
                                  form.OldPasswordEdit()->setText(QStringLiteral("old"));
                                  Save(form, directory, QStringLiteral("password-change"));
                              }};

const Register questions{QStringLiteral("password-questions"), [](const QString& directory) {
                             Accounts accounts;
                             PwdQAForm form(accounts.net, &accounts.dbms, &accounts.store);
                             // Question 1's combo is set to index 4 and its answer filled in, so
                             // the shot shows a chosen question rather than the default one.
                             form.Question(1)->setCurrentIndex(4);
                             form.Answer(1)->setText(QStringLiteral("饺子"));
                             Save(form, directory, QStringLiteral("password-questions"));
                         }};

const Register recovery{QStringLiteral("password-recovery"), [](const QString& directory) {
                            Accounts accounts;
                            // The questions he set on this machine come back.
                            RecoveryQuestionsStore(accounts.dbms)
                                .Save(Local("王小明"), {Local("我的第一只猫叫什么?"),
                                                        PasswordFormModel::QuestionList()[4],
                                                        PasswordFormModel::QuestionList()[0]});
                            // The form is built only after the questions are stored, and then
                            // switched to recovery for that same user.
                            PwdQAForm form(accounts.net, &accounts.dbms, &accounts.store);
                            form.SetRecoveryMode();
                            form.SetRecoveryName(QStringLiteral("王小明"));
                            Save(form, directory, QStringLiteral("password-recovery"));
                        }};

// This dialog uses neither a database nor the network; only the title is set before it is built.
const Register entry{QStringLiteral("catalog-entry-dialog"), [](const QString& directory) {
                         VorelApplication::SetTitle(QStringLiteral("Vorel"));
                         DirForm form;
                         form.NameEdit()->setText(QStringLiteral("新概念英语 第一课"));
                         form.DescriptionEdit()->setText(QStringLiteral("自己录的课文"));
                         form.InfoFileEdit()->setText(QStringLiteral("lesson01.info"));
                         form.AudioFileEdit()->setText(QStringLiteral("lesson01.mp3"));
                         Save(form, directory, QStringLiteral("catalog-entry-dialog"));
                     }};

// A catalog served by a loopback server, with one lesson loaded.
const Register catalog{
    QStringLiteral("catalog-view"), [](const QString& directory) {
        test::NetFixture fixture;
        test::RecordingLessonView lesson;
        ActionTable actions;
        DirTreeCtrl view(
            lesson, fixture.net, [] {}, actions);
        DirListClass1 tree;
        // Each call fills in the tree's current record, attaches it under parent (top level for
        // nullptr) and returns the new node. Folders get id 0, and the lessons get 7, 8, 9 and 12.
        auto add = [&](LinkNode* parent, const char* name, const char* description, int32_t id) {
            tree.NewCurrent();
            tree.SetCurrentName(Local(name));
            tree.SetCurrentDescription(Local(description));
            tree.SetCurrentId(id);
            return tree.AddCurrent(parent);
        };
        LinkNode* english = add(nullptr, "英语", "英语听力课文", 0);
        LinkNode* book = add(english, "新概念英语 第二册", "Practice and Progress", 0);
        add(book, "Lesson 1 A private conversation", "私人谈话", 7);
        add(book, "Lesson 2 Breakfast or lunch?", "早餐还是午餐？", 8);
        add(book, "Lesson 3 Please send me a card", "请给我寄一张明信片", 9);
        LinkNode* french = add(nullptr, "法语", "Français", 0);
        add(french, "Leçon 1 Bonjour", "问候", 12);
        add(nullptr, "日语", "日本語の聴解", 0);
        // The tree is saved into a memory stream, whose contents become the catalog the server
        // sends.
        MemoryStreamClass stream;
        tree.SaveToStream(stream, nullptr);
        // The fixture logs in and scripts the server's reply before DownloadCatalog asks for it.
        fixture.LogIn("77");
        fixture.server.Script({test::LoopbackServer::Ok(test::Compressed(test::Contents(stream)))});
        view.DownloadCatalog();
        view.expandAll();
        // In the order the entries were added, index(0,0) is the English folder, its child 0 is
        // the book, and the book's child 1 is "Lesson 2 Breakfast or lunch?", which becomes
        // current.
        view.setCurrentIndex(
            view.Model().index(1, 0, view.Model().index(0, 0, view.Model().index(0, 0))));
        // The next reply is scripted before LoadLesson sends its request for the current lesson.
        fixture.Answer("0 1");
        view.LoadLesson();
        // A fixed size keeps the image the same from run to run.
        view.resize(420, 320);
        Save(view, directory, QStringLiteral("catalog-view"));
    }};

} // namespace
