/*
 * Drives each account dialog through its widgets against the scripted loopback server, checking
 * what the dialog shows, sends and stores. Server replies are queued with Answer before the click
 * that sends the request. Dialogs that a call opens modally are handled through OnNextDialog,
 * which acts on them from a zero timer once the modal loop runs. The fixture's recorded message
 * boxes, read through BoxTexts and boxes, tell what the user was told. RequestCount and LastBody
 * tell whether anything was sent, and what.
 */
#include "AccountsTestSupport.h"
#include "accounts/qt/AccountCommands.h"
#include "accounts/qt/ChgPwdForm.h"
#include "accounts/qt/LoginForm.h"
#include "accounts/qt/PwdQAForm.h"
#include "foundation/TextCodec.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

namespace {

// A fresh fixture per test, so saved users and keyring entries do not carry over between tests.
class AccountForms : public ::testing::Test, public AccountsFixture {};

// Runs action on the next modal dialog that opens.
void OnNextDialog(std::function<void(QWidget*)> action) {
    // A zero timer fires only after the caller has entered the dialog's modal loop. Calling this
    // again inside action reaches a dialog that action opens in turn.
    QTimer::singleShot(0, [action] {
        QWidget* dialog = QApplication::activeModalWidget();
        // This ASSERT returns only from the lambda; the test goes on and then fails on its later
        // expectations.
        ASSERT_NE(dialog, nullptr);
        action(dialog);
    });
}

} // namespace

TEST_F(AccountForms, LoginDialogPresetsFromTheSavedUsers) {
    {
        // Scoped so that the empty-database dialog is destroyed before any users are saved: no
        // names, save-name on, save-password off.
        LoginForm empty(net, dbms, &store);
        EXPECT_EQ(empty.UserNameCombo()->count(), 0);
        EXPECT_EQ(empty.UserNameCombo()->currentText(), QString());
        EXPECT_FALSE(empty.SavePasswordCheck()->isChecked());
        EXPECT_TRUE(empty.SaveNameCheck()->isChecked());
    }
    // ann comes first with a remembered password and bob without one; the dialog presets the first
    // entry.
    SaveUsers({{"ann", "secret", true}, {"bob", "", false}});
    LoginForm form(net, dbms, &store);
    EXPECT_EQ(form.windowTitle(),
              QCoreApplication::applicationName() + QStringLiteral(" - 用户登录／注册"));
    EXPECT_EQ(form.UserNameCombo()->currentText(), QStringLiteral("ann"));
    EXPECT_TRUE(form.SavePasswordCheck()->isChecked());
    EXPECT_EQ(form.PasswordEdit()->text(), QStringLiteral("secret"));
    EXPECT_EQ(form.PasswordEdit()->echoMode(), QLineEdit::Password);
    // Choosing bob loads his state: the check is cleared and the password field is empty.
    form.UserNameCombo()->setCurrentIndex(1);
    EXPECT_FALSE(form.SavePasswordCheck()->isChecked());
    EXPECT_EQ(form.PasswordEdit()->text(), QString());
    // Typing a name not in the list changes nothing else.
    form.PasswordEdit()->setText(QStringLiteral("typed"));
    // A name not in the list is not a selection, so the typed password stays.
    form.UserNameCombo()->setEditText(QStringLiteral("carol"));
    EXPECT_EQ(form.PasswordEdit()->text(), QStringLiteral("typed"));
}

// Typing starts in the name field, or in the password field when a
// remembered name is filled in.
TEST_F(AccountForms, LoginDialogFocusesWhereTypingStarts) {
    // The name combo is editable, so focus may sit on its inner line edit; both count as the name
    // field.
    const auto focusedOn = [](LoginForm& form) {
        form.show();
        QApplication::processEvents();
        QWidget* focused = form.focusWidget();
        if (focused == form.UserNameCombo() || focused == form.UserNameCombo()->lineEdit())
            return std::string("name");
        return std::string(focused == form.PasswordEdit() ? "password" : "other");
    };
    {
        LoginForm empty(net, dbms, &store);
        EXPECT_EQ(focusedOn(empty), "name");
    }
    // A remembered name fills the name field, so typing starts at the password.
    SaveUsers({{"ann", "", false}});
    LoginForm remembered(net, dbms, &store);
    EXPECT_EQ(focusedOn(remembered), "password");
}

TEST_F(AccountForms, ModeSwitchShowsTheConfirmationInsteadOfTheChecks) {
    LoginForm form(net, dbms, &store);
    form.show();
    EXPECT_EQ(form.Mode(), LoginMode::LogIn);
    EXPECT_TRUE(form.ModeButton(LoginMode::LogIn)->isChecked());
    EXPECT_FALSE(form.ConfirmEdit()->isVisible());
    // Cleared here to show that the hidden check keeps its state across the mode switch.
    form.SaveNameCheck()->setChecked(false);
    form.ModeButton(LoginMode::Register)->click();
    EXPECT_EQ(form.Mode(), LoginMode::Register);
    EXPECT_TRUE(form.ConfirmEdit()->isVisible());
    EXPECT_TRUE(form.ConfirmLabel()->isVisible());
    EXPECT_FALSE(form.SaveNameCheck()->isVisible());
    EXPECT_FALSE(form.SavePasswordCheck()->isVisible());
    EXPECT_EQ(form.LoginButton()->text(), QStringLiteral("注册"));
    form.ModeButton(LoginMode::LogIn)->click();
    EXPECT_FALSE(form.ConfirmEdit()->isVisible());
    EXPECT_EQ(form.LoginButton()->text(), QStringLiteral("登录"));
    EXPECT_FALSE(form.SaveNameCheck()->isChecked()); // kept while hidden
}

TEST_F(AccountForms, NoKeyringDisablesSavingPasswordsAndSaysWhy) {
    // With the keyring reported unavailable, the check is disabled and unchecked, and its tooltip
    // gives the reason.
    store.SetAvailable(false);
    SaveUsers({{"ann", "", false}});
    LoginForm form(net, dbms, &store);
    EXPECT_FALSE(form.SavePasswordCheck()->isEnabled());
    EXPECT_FALSE(form.SavePasswordCheck()->isChecked());
    EXPECT_FALSE(form.SavePasswordCheck()->toolTip().isEmpty());
}

TEST_F(AccountForms, LoginButtonAcceptsOnlyWhatTheServerAccepted) {
    LoginForm form(net, dbms, &store);
    // A blank name is refused locally, with a message and no request, and the dialog is not
    // accepted.
    form.UserNameCombo()->setEditText(QStringLiteral("  "));
    form.LoginButton()->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Local("用户名未输入")}));
    EXPECT_EQ(RequestCount(), 0u);

    form.UserNameCombo()->setEditText(QStringLiteral("学生"));
    form.PasswordEdit()->setText(QStringLiteral("pw"));
    // Reply code 1 is a refusal: its text comes back as the raised error, and the dialog stays
    // rejected.
    Answer("1 BadPassword");
    EXPECT_EQ(Raised([&] { form.LoginButton()->click(); }), "BadPassword");
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // Code 0 with an id accepts the login. The name is stored as not remembered and without a
    // password, because save-password started unchecked.
    Answer("0 42");
    form.LoginButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(net.UserName(), Local("学生"));
    EXPECT_EQ(SavedUsers(), (std::vector<User>{{Local("学生"), "", false}}));
}

TEST_F(AccountForms, RegisteringOpensTheQuestionsDialogThenShowsTheUser) {
    std::vector<std::string> done;
    LoginSteps steps;
    // Records the order of the steps that run after the dialogs close.
    steps.ShowUser = [&](const std::string& name) { done.push_back("user " + name); };
    steps.ReplaceCatalog = [&] { done.push_back("catalog"); };
    OnNextDialog([&](QWidget* dialog) {
        auto* form = qobject_cast<LoginForm*>(dialog);
        ASSERT_NE(form, nullptr);
        form->SetMode(LoginMode::Register);
        form->UserNameCombo()->setEditText(QStringLiteral("neu"));
        form->PasswordEdit()->setText(QStringLiteral("p"));
        form->ConfirmEdit()->setText(QStringLiteral("p"));
        // Queued before the click, so it answers the REGISTER_USER request.
        Answer("0 8");
        form->LoginButton()->click();
        // Queued from inside the first action, so it targets the questions dialog that registering
        // opens next.
        OnNextDialog([&](QWidget* next) {
            auto* questions = qobject_cast<PwdQAForm*>(next);
            ASSERT_NE(questions, nullptr);
            done.push_back(questions->Recovering() ? "recovery" : "questions");
            // Set for the first time: nothing to change yet.
            EXPECT_EQ(questions->ChangeButton()->text(), QStringLiteral("确定"));
            // Rejecting leaves the questions unset, which leads to the info box checked below.
            questions->reject();
        });
    });
    AccountCommands commands(nullptr, net, dbms, &store);
    EXPECT_TRUE(commands.Login(steps));
    // The questions come first, then the user is shown, then the catalog is replaced.
    EXPECT_EQ(done, (std::vector<std::string>{"questions", "user neu", "catalog"}));
    EXPECT_EQ(LastBody(), "ActionName=REGISTER_USER&username=neu&passwd=p");
    // Cancelled questions: what that means and where to set them later.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, RecordingMessageHelpers::Kind::Info);
    const std::string told = TextCodec::ToUtf8(boxes.boxes[0].text);
    EXPECT_NE(told.find("无法找回"), std::string::npos) << told;
    EXPECT_NE(told.find("重设口令恢复"), std::string::npos) << told;
}

TEST_F(AccountForms, CancelledLoginChangesNothing) {
    bool touched = false;
    LoginSteps steps;
    steps.ShowUser = [&](const std::string&) { touched = true; };
    steps.ReplaceCatalog = [&] { touched = true; };
    // The login dialog is rejected at once, so Login returns false before any step or request
    // runs.
    OnNextDialog([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
    AccountCommands commands(nullptr, net, dbms, &store);
    EXPECT_FALSE(commands.Login(steps));
    EXPECT_FALSE(touched);
    EXPECT_EQ(RequestCount(), 0u);
}

TEST_F(AccountForms, PasswordChangeDialog) {
    ChgPwdForm form(net, &dbms, &store);
    EXPECT_EQ(form.windowTitle(),
              QCoreApplication::applicationName() + QStringLiteral(" - 更改用户密码"));
    form.PasswordEdit()->setText(QStringLiteral("a"));
    form.ConfirmEdit()->setText(QStringLiteral("b"));
    // New passwords that differ are refused locally with a message.
    form.ChangeButton()->click();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Local("新密码与确认密码不相符")}));
    form.ConfirmEdit()->setText(QStringLiteral("a"));
    // With matching passwords but no login, the dialog raises instead, and it stays rejected.
    EXPECT_EQ(Raised([&] { form.ChangeButton()->click(); }), Local("尚未登录，不能更改用户密码"));
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // The access id 77 from this login prefixes the CHANGE_PWD body below.
    LogIn("77");
    Answer("0");
    form.OldPasswordEdit()->setText(QStringLiteral("o"));
    form.ChangeButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(LastBody(), "AccessID=77&ActionName=CHANGE_PWD&OldPasswd=o&NewPasswd=a");
}

TEST_F(AccountForms, QuestionsDialogInBothModes) {
    PwdQAForm setting(net, &dbms, &store);
    EXPECT_FALSE(setting.Recovering());
    EXPECT_EQ(setting.windowTitle(),
              QCoreApplication::applicationName() + QStringLiteral(" - 密码问题"));
    // Every question combo lists 13 entries, is editable, and starts on the custom-question text.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(setting.Question(i)->count(), 13);
        EXPECT_EQ(setting.Question(i)->currentText(), QStringLiteral("***自定义密码提示问题***"));
        EXPECT_TRUE(setting.Question(i)->isEditable());
    }
    // isVisibleTo works before the dialog is shown; in setting mode the recovery fields stay
    // hidden.
    EXPECT_FALSE(setting.RecoverName()->isVisibleTo(&setting));
    // Changing questions already set says so.
    EXPECT_EQ(setting.ChangeButton()->text(), QStringLiteral("更改"));

    PwdQAForm recovery(net, &dbms, &store);
    recovery.SetRecoveryMode();
    recovery.show();
    EXPECT_TRUE(recovery.Recovering());
    EXPECT_EQ(recovery.windowTitle(),
              QCoreApplication::applicationName() + QStringLiteral(" - 密码恢复"));
    EXPECT_EQ(recovery.TopLabel()->text(), QStringLiteral("请正确填写你所设定的密码问题："));
    EXPECT_TRUE(recovery.RecoverName()->isVisible());
    EXPECT_TRUE(recovery.RecoverNewPassword()->isVisible());
    EXPECT_TRUE(recovery.RecoverConfirm()->isVisible());
    EXPECT_EQ(recovery.RecoverNewPassword()->echoMode(), QLineEdit::Password);
    // The button lies below the confirmation field, compared in dialog coordinates.
    EXPECT_GT(recovery.ChangeButton()->y(),
              recovery.RecoverConfirm()->mapTo(&recovery, QPoint()).y());

    recovery.Question(0)->setEditText(QStringLiteral("Q"));
    recovery.Answer(0)->setText(QStringLiteral("A"));
    recovery.RecoverName()->setText(QStringLiteral("ann"));
    recovery.RecoverNewPassword()->setText(QStringLiteral("n"));
    recovery.RecoverConfirm()->setText(QStringLiteral("n"));
    // Queues the success reply for the RECOVER_PWD request.
    Answer("0");
    recovery.ChangeButton()->click();
    EXPECT_EQ(recovery.result(), QDialog::Accepted);
    const std::string invitation = TextCodec::FromUtf8("***自定义密码提示问题***");
    // Quest2 and Quest3 carry the unchanged preset text in its encoded form, so only the prefix
    // and the answers part are compared.
    EXPECT_EQ(LastBody().substr(0, 34), "ActionName=RECOVER_PWD&Quest1=Q&Qu");
    EXPECT_NE(LastBody().find("&Answer1=A&Answer2=&Answer3=&UserName=ann&NewPwd=n"),
              std::string::npos);
}

TEST_F(AccountForms, DifferingPasswordsMoveTheFocusToThePassword) {
    LoginForm form(net, dbms, &store);
    form.show();
    form.activateWindow();
    // The focus checks need an active window, so the test stops if the window never activates.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.SetMode(LoginMode::Register);
    form.UserNameCombo()->setEditText(QStringLiteral("neu"));
    form.PasswordEdit()->setText(QStringLiteral("a"));
    form.ConfirmEdit()->setText(QStringLiteral("b"));
    // Focus starts on the confirmation field, so the move to the password field can be seen.
    form.ConfirmEdit()->setFocus();
    form.LoginButton()->click();
    EXPECT_TRUE(form.PasswordEdit()->hasFocus());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Local("用户密码与确认密码不相符")}));
    EXPECT_EQ(RequestCount(), 0u);
    // The dialog stays open for another try.
    EXPECT_TRUE(form.isVisible());
}

TEST_F(AccountForms, QuestionsDialogOffersTheLoginWhenTheServerWantsThePasswordAgain) {
    LogIn("77");
    PwdQAForm form(net, &dbms, &store);
    form.Answer(0)->setText(QStringLiteral("A"));
    // Three replies in order: a code-4 reply whose text becomes the prompt's label, "0 555" for
    // the re-login, and "0" for the repeated request.
    Answer("4 " + Local("请先输入密码重新登录"));
    Answer("0 555");
    Answer("0");
    QString label;
    OnNextDialog([&label](QWidget* dialog) {
        auto* ask = qobject_cast<QInputDialog*>(dialog);
        ASSERT_NE(ask, nullptr);
        label = ask->labelText();
        // The password prompt hides what is typed.
        EXPECT_EQ(ask->textEchoMode(), QLineEdit::Password);
        ask->setTextValue(QStringLiteral("secret"));
        ask->accept();
    });
    form.ChangeButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(label.startsWith(QStringLiteral("请先输入密码重新登录"))) << label.toStdString();
    EXPECT_TRUE(label.contains(QStringLiteral("user 的密码"))) << label.toStdString();
    // The repeated request carries the new access id from the re-login.
    EXPECT_EQ(LastBody().substr(0, 44), "AccessID=555&ActionName=SET_PWD_QUESTION&Que");
    EXPECT_EQ(net.AccessID(), "555");
}
