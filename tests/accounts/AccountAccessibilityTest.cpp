// Screen-reader names and keyboard order of the account dialogs.
#include "AccountsTestSupport.h"
#include "accounts/qt/ChgPwdForm.h"
#include "accounts/qt/LoginForm.h"
#include "accounts/qt/PwdQAForm.h"
#include "support/AccessibilityAudit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

namespace {

// Each test gets a fresh AccountsFixture: loopback server, database file, in-memory keyring and
// recorded boxes.
class AccountAccessibility : public ::testing::Test, public AccountsFixture {};

struct Dialog {
    const char* name;
    std::function<std::unique_ptr<QWidget>(AccountsFixture&)> make;
};

// One factory per dialog, so the naming test can loop over all three. LoginForm takes the database
// by reference, and the other two take it by pointer.
const Dialog kDialogs[] = {
    {"login",
     [](AccountsFixture& f) -> std::unique_ptr<QWidget> {
         return std::make_unique<LoginForm>(f.net, f.dbms, &f.store);
     }},
    {"password change",
     [](AccountsFixture& f) -> std::unique_ptr<QWidget> {
         return std::make_unique<ChgPwdForm>(f.net, &f.dbms, &f.store);
     }},
    {"password questions",
     [](AccountsFixture& f) -> std::unique_ptr<QWidget> {
         return std::make_unique<PwdQAForm>(f.net, &f.dbms, &f.store);
     }},
};

// The window is shown and activated first, so the tab chain is walked on a live, focused window.
// EXPECT rather than ASSERT lets the chain still be compared if activation times out.
std::vector<QWidget*> ChainOf(QWidget& window, QWidget* first) {
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    return TabChain(first);
}

// The chain up to and including the default button, which closes the walk.
std::vector<QWidget*> UpTo(std::vector<QWidget*> chain, QWidget* last) {
    const auto end = std::find(chain.begin(), chain.end(), last);
    // When last is missing, the full chain comes back, so the comparison fails and prints it. For
    // example, the chain a, b, Login, c with last Login gives a, b, Login.
    return {chain.begin(), end == chain.end() ? end : end + 1};
}

} // namespace

TEST_F(AccountAccessibility, EveryControlHasAName) {
    for (const Dialog& dialog : kDialogs) {
        const std::unique_ptr<QWidget> window = dialog.make(*this);
        // The names of the unnamed controls are joined and compared with an empty string, so a
        // failure prints which controls lack a name, tagged with the dialog.
        EXPECT_EQ(UnnamedControls(*window).join(QStringLiteral(", ")).toStdString(), "")
            << dialog.name;
    }
}

TEST_F(AccountAccessibility, LoginTabOrderFollowsTheLayout) {
    // Register mode shows the confirmation field in place of the two save checks and the forgot
    // button, so each mode has its own expected order.
    for (const LoginMode mode : {LoginMode::LogIn, LoginMode::Register}) {
        LoginForm form(net, dbms, &store);
        form.SetMode(mode);
        std::vector<QWidget*> expected{form.UserNameCombo(), form.PasswordEdit()};
        if (mode == LoginMode::Register)
            expected.push_back(form.ConfirmEdit());
        else
            expected.insert(expected.end(),
                            {form.SaveNameCheck(), form.SavePasswordCheck(), form.ForgotButton()});
        expected.push_back(form.LoginButton());
        EXPECT_EQ(UpTo(ChainOf(form, form.UserNameCombo()), form.LoginButton()), expected);
        // As the default button, it is what Enter triggers, and it ends the tab walk.
        EXPECT_TRUE(form.LoginButton()->isDefault());
    }
}

TEST_F(AccountAccessibility, PasswordChangeTabOrderFollowsTheLayout) {
    ChgPwdForm form(net, &dbms, &store);
    const std::vector<QWidget*> expected{form.OldPasswordEdit(), form.PasswordEdit(),
                                         form.ConfirmEdit(), form.ChangeButton()};
    EXPECT_EQ(UpTo(ChainOf(form, form.OldPasswordEdit()), form.ChangeButton()), expected);
    EXPECT_TRUE(form.ChangeButton()->isDefault());
}

TEST_F(AccountAccessibility, PasswordQuestionsTabOrderFollowsTheLayout) {
    PwdQAForm form(net, &dbms, &store);
    std::vector<QWidget*> expected;
    // Each question is followed by its answer before the next question.
    for (size_t i = 0; i < PasswordFormModel::kQuestionCount; ++i)
        expected.insert(expected.end(), {form.Question(i), form.Answer(i)});
    expected.push_back(form.ChangeButton());
    EXPECT_EQ(UpTo(ChainOf(form, form.Question(0)), form.ChangeButton()), expected);
}
