#pragma once

#include "accounts/LoginSequence.h"

#include <memory>

class QWidget;

namespace vorel {

class CredentialStore;
class NetClass;
class ObjectDBMSClass;

// The main window's account commands. Each dialog is created with the owner,
// shown modally and freed when it closes.
class AccountCommands {
public:
    // Remembered passwords go to the system keyring until another store is set.
    AccountCommands(QWidget* owner, NetClass& net, ObjectDBMSClass& dbms);
    // store may be null: passwords are then never remembered.
    AccountCommands(QWidget* owner, NetClass& net, ObjectDBMSClass& dbms, CredentialStore* store);
    ~AccountCommands();
    AccountCommands(const AccountCommands&) = delete;
    AccountCommands& operator=(const AccountCommands&) = delete;

    void SetCredentialStore(CredentialStore* store) { store_ = store; }
    // The window's part of every login: CatalogModified, SaveCatalog,
    // ShowUser and ReplaceCatalog.
    void SetWindowSteps(LoginSteps steps) { windowSteps_ = std::move(steps); }
    // Login with the window's steps.
    bool Login() { return Login(windowSteps_); }

    // The login command (tool button "重新登录" and the start-up). The window
    // fills CatalogModified, SaveCatalog, ShowUser and ReplaceCatalog; the
    // dialog steps are filled here when left empty. True when the dialog
    // ended with OK.
    bool Login(LoginSteps steps);
    // The last login followed a recovery of the password in its dialog.
    bool LoggedInByRecovery() const { return loggedInByRecovery_; }
    // Menu item "注销": false when the learner kept the login.
    bool LogOut() { return LoginSequence::LogOut(net_, windowSteps_); }
    // Tool button "更改用户密码". True when the password was changed.
    bool ChangePassword();
    // Menu item "口令恢复" (recovering, before a login) or "重设口令恢复".
    // True when the password was recovered or the questions were set.
    bool PasswordQuestions(bool recovering);

private:
    QWidget* owner_;
    NetClass& net_;
    ObjectDBMSClass& dbms_;
    std::unique_ptr<CredentialStore> keychain_;
    CredentialStore* store_;
    LoginSteps windowSteps_;
    bool loggedInByRecovery_ = false;
};

} // namespace vorel
