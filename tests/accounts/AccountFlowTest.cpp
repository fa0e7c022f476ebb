// The login command wired to the catalog view as the main window wires it,
// against a scripted loopback server.
#include "AccountsTestSupport.h"
#include "accounts/qt/AccountCommands.h"
#include "accounts/qt/LoginForm.h"
#include "foundation/ActionTable.h"
#include "foundation/TextCodec.h"
#include "lesson/CatalogTestSupport.h"
#include "lesson/RecordingLessonView.h"
#include "lesson/qt/DirForm.h"
#include "lesson/qt/DirItemModel.h"
#include "lesson/qt/DirTreeCtrl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

namespace {

// Adds the pieces the main window owns: the catalog view over a recording lesson view, the account
// commands, and a log of the user names shown.
class AccountFlow : public ::testing::Test, public AccountsFixture {
protected:
    RecordingLessonView lesson;
    ActionTable actionTable;
    // Declared after lesson and actionTable, which it is built from, so both exist when it is
    // constructed.
    DirTreeCtrl view{lesson, net, [] {}, actionTable};
    AccountCommands commands{nullptr, net, dbms, &store};
    std::vector<std::string> shownUsers;

    // Wires the login steps to the view as the main window does: save when the catalog was
    // modified, replace the catalog after the login, and record the user shown.
    LoginSteps Steps() {
        LoginSteps steps;
        steps.CatalogModified = [this] { return view.CatalogModified(); };
        steps.SaveCatalog = [this] { view.UploadCatalog(); };
        steps.ShowUser = [this](const std::string& name) { shownUsers.push_back(name); };
        // Clears before downloading, so the rows come only from the new login's catalog.
        steps.ReplaceCatalog = [this] {
            view.ClearCatalog();
            view.DownloadCatalog();
        };
        return steps;
    }
    // Answers the next login dialog as name with password, remembered.
    void LoginDialogAnswers(const QString& name, const QString& password) {
        // A zero timer fires once Login's modal loop runs, and only then is the dialog the active
        // modal widget. The ASSERT leaves only the lambda.
        QTimer::singleShot(0, [name, password] {
            auto* form = qobject_cast<LoginForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            form->UserNameCombo()->setEditText(name);
            form->PasswordEdit()->setText(password);
            form->SavePasswordCheck()->setChecked(true);
            form->ConfirmLogin();
        });
    }
    // Returns the ActionName of each recorded request, in order. A form body ends the value at
    // '&', and a multipart body ends it at the CR that follows.
    std::vector<std::string> Actions() {
        std::vector<std::string> actions;
        for (const auto& request : server.Requests()) {
            const std::string body = LoopbackServer::BodyOf(request);
            // A form body, or a multipart one (uploads).
            std::string key = "ActionName=";
            size_t at = body.find(key);
            if (at == std::string::npos) {
                key = "name=\"ActionName\"\r\n\r\n";
                at = body.find(key);
            }
            const size_t start = at + key.size();
            actions.push_back(body.substr(start, body.find_first_of("&\r", start) - start));
        }
        return actions;
    }
};

} // namespace

TEST_F(AccountFlow, LogInBrowseAddAnEntryAndLogInAgain) {
    // This login reply carries access id 5, which the later upload must still send.
    Answer("0 5");
    server.Script({LoopbackServer::Ok(Compressed(TopLevelCatalog({{"Lesson 7", 7}})))});
    LoginDialogAnswers(QStringLiteral("ann"), QStringLiteral("pw"));
    ASSERT_TRUE(commands.Login(Steps()));
    EXPECT_EQ(shownUsers, (std::vector<std::string>{"ann"}));
    EXPECT_EQ(store.Load("ann"), "pw");
    // The remembered password goes to the keyring and not into the database file.
    EXPECT_FALSE(FileContains("pw"));
    ASSERT_EQ(view.Model().rowCount(), 1);

    view.setCurrentIndex(view.Model().index(0, 0));
    Answer("0 1");
    view.LoadLesson();
    EXPECT_EQ(lesson.lessonId, "7");

    view.setCurrentIndex(QModelIndex());
    view.SetEntryDialogRunner([](DirForm& form) {
        form.NameEdit()->setText(QStringLiteral("Mine"));
        return true;
    });
    lesson.infoModified = false;
    view.NewEntry();
    EXPECT_TRUE(view.CatalogModified());

    // Logging in again offers the new entry for upload first, under the
    // login that made it; the next dialog presets the remembered password.
    boxes.confirmAnswers = {true};
    // confirmAnswers says yes to saving the modified catalog, so the upload runs before the second
    // AUTHENTICATE and still carries id 5.
    Answer("0");
    Answer("0 6");
    server.Script(
        {LoopbackServer::Ok(Compressed(TopLevelCatalog({{"Lesson 7", 7}, {"Mine", 0}})))});
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<LoginForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->UserNameCombo()->currentText(), QStringLiteral("ann"));
        EXPECT_EQ(form->PasswordEdit()->text(), QStringLiteral("pw"));
        form->ConfirmLogin();
    });
    ASSERT_TRUE(commands.Login(Steps()));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Local("目录信息已修改，是否保存？")}));
    EXPECT_FALSE(view.CatalogModified());
    EXPECT_EQ(view.Model().rowCount(), 2);
    // Three requests come from the first login and the lesson load, then the upload, then the
    // second login's two.
    EXPECT_EQ(Actions(), (std::vector<std::string>{"AUTHENTICATE", "DOWNLOAD_BY_ID", "CHECK_RIGHTS",
                                                   "UPLOAD2", "AUTHENTICATE", "DOWNLOAD_BY_ID"}));
    // Index 3 is the UPLOAD2 request in the list above.
    const std::string upload = LoopbackServer::BodyOf(server.Requests()[3]);
    EXPECT_NE(upload.find("name=\"AccessID\"\r\n\r\n5\r\n"), std::string::npos);
}
