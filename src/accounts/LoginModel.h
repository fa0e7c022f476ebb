#pragma once

#include "accounts/UserSaveClass.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorel {

class CredentialStore;
class NetClass;
class ObjectDBMSClass;

enum class LoginMode { LogIn = 0, Register = 1 };

// What the login dialog holds when the user confirms.
struct LoginEntry {
    LoginMode Mode = LoginMode::LogIn;
    std::string UserName; // as typed
    std::string Password;
    std::string Confirm; // register mode only
    bool SaveName = true;
    bool SavePassword = false;
};

// What the dialog does after a confirmation.
enum class LoginOutcome {
    Stay,              // a message was shown; nothing sent
    StayFocusPassword, // the two passwords differ; focus the password
    Accepted,          // the server accepted; close with OK
};

// The saved users in the dialog's state.
struct SavedChoice {
    bool SavePassword = false;
    std::string Password;
};

// The decisions of the login and registration dialog: what the saved users
// preset, the checks before anything is sent, and what is remembered where
// after the server accepted. Boxes go through the message helpers.
class LoginModel {
public:
    // Loads the saved users from the database. store may be null (no
    // passwords are then remembered).
    LoginModel(NetClass& net, ObjectDBMSClass& dbms, CredentialStore* store);

    const UserSaveClass& SavedUsers() const { return users_; }
    std::vector<std::string> UserNames() const;
    bool CanRememberPasswords() const { return users_.CanRememberPasswords(); }

    // The state that choosing saved user index gives (index in range).
    SavedChoice Choose(int32_t index) const;

    // Checks, sends and remembers. A refusal of the server raises its
    // message with nothing saved.
    LoginOutcome Confirm(const LoginEntry& entry);

    // Leading and trailing spaces, tabs, carriage returns and line feeds
    // removed.
    static std::string_view Trimmed(std::string_view text);

private:
    void Remember(const LoginEntry& entry);

    NetClass& net_;
    ObjectDBMSClass& dbms_;
    UserSaveClass users_;
};

} // namespace vorel
