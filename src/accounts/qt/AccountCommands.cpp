/*
 * Opens the account dialogs modally over the owner window, handing each the shared network client,
 * database and credential store. Login fills any empty dialog step of LoginSteps with a lambda
 * that shows LoginForm or PwdQAForm, then lets LoginSequence::Run decide the order.
 * loggedInByRecovery_ is cleared at the start of each Login and set only by the login dialog
 * lambda.
 */
#include "accounts/qt/AccountCommands.h"

#include "accounts/qt/ChgPwdForm.h"
#include "accounts/qt/LoginForm.h"
#include "accounts/qt/PwdQAForm.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "objectdb/qt/QtKeychainCredentialStore.h"

namespace vorel {

namespace {

// A registration whose questions were cancelled: what that means and where
// to set them later.
constexpr const char* kNoQuestionsYet = "没有设置密码问题：在设置之前，忘记密码时将无法找回。\n"
                                        "以后可以从菜单“辅助功能”中的“重设口令恢复”设置。";

} // namespace

// keychain_ is declared before store_, so it already exists when store_ borrows its pointer; this
// object owns the keychain store.
AccountCommands::AccountCommands(QWidget* owner, NetClass& net, ObjectDBMSClass& dbms)
    : owner_(owner), net_(net), dbms_(dbms),
      keychain_(std::make_unique<QtKeychainCredentialStore>()), store_(keychain_.get()) {}

// keychain_ stays empty here, so the given store is borrowed and never freed by this object.
AccountCommands::AccountCommands(QWidget* owner, NetClass& net, ObjectDBMSClass& dbms,
                                 CredentialStore* store)
    : owner_(owner), net_(net), dbms_(dbms), store_(store) {}

AccountCommands::~AccountCommands() = default;

bool AccountCommands::Login(LoginSteps steps) {
    // Cleared first so that a cancelled login does not report the recovery of an earlier one.
    loggedInByRecovery_ = false;
    if (!steps.ShowLoginDialog)
        steps.ShowLoginDialog = [this]() -> std::optional<LoginMode> {
            LoginForm form(net_, dbms_, store_, owner_);
            if (form.exec() != QDialog::Accepted)
                return std::nullopt;
            loggedInByRecovery_ = form.Recovered();
            return form.Mode();
        };
    if (!steps.ShowQuestionsDialog)
        steps.ShowQuestionsDialog = [this] {
            // SetFirstTime only relabels the button; cancelling shows the notice that no questions
            // were set.
            PwdQAForm form(net_, &dbms_, store_, owner_);
            form.SetFirstTime();
            if (form.exec() != QDialog::Accepted)
                ShowInfo(Local(kNoQuestionsYet));
        };
    return LoginSequence::Run(net_, steps);
}

bool AccountCommands::ChangePassword() {
    ChgPwdForm form(net_, &dbms_, store_, owner_);
    return form.exec() == QDialog::Accepted;
}

bool AccountCommands::PasswordQuestions(bool recovering) {
    PwdQAForm form(net_, &dbms_, store_, owner_);
    if (recovering)
        form.SetRecoveryMode();
    return form.exec() == QDialog::Accepted;
}

} // namespace vorel
