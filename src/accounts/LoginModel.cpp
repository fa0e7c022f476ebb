/*
 * Decides what the login dialog does. The constructor loads the saved users, and UserNames and
 * Choose preset the dialog from them. Confirm checks the entry and sends a login or registration
 * through the network object; it then has Remember update and save the list. A server refusal
 * thrown by that call skips Remember, so nothing is saved for a rejected login.
 */
#include "accounts/LoginModel.h"

#include "foundation/Exception.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "net/NetClass.h"

namespace vorel {

LoginModel::LoginModel(NetClass& net, ObjectDBMSClass& dbms, CredentialStore* store)
    : net_(net), dbms_(dbms), users_(store) {
    users_.LoadUsers(dbms_);
}

std::vector<std::string> LoginModel::UserNames() const {
    std::vector<std::string> names;
    for (int32_t i = 0; i < users_.Count(); ++i)
        names.push_back(users_.GetUserName(i));
    return names;
}

SavedChoice LoginModel::Choose(int32_t index) const {
    SavedChoice choice;
    choice.SavePassword = users_.GetRemember(index);
    // A password is handed out only for a user marked as remembered; otherwise the choice keeps an
    // empty password.
    if (choice.SavePassword)
        choice.Password = users_.GetPassword(index);
    return choice;
}

std::string_view LoginModel::Trimmed(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos)
        return {};
    // Length runs from the first to the last non-blank character inclusive: for "  ab " first is 2
    // and last is 3, giving "ab".
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

LoginOutcome LoginModel::Confirm(const LoginEntry& entry) {
    if (Trimmed(entry.UserName).empty()) {
        ShowMessage(Local("用户名未输入"));
        return LoginOutcome::Stay;
    }
    if (entry.Mode == LoginMode::Register) {
        if (entry.Confirm != entry.Password) {
            ShowMessage(Local("用户密码与确认密码不相符"));
            return LoginOutcome::StayFocusPassword;
        }
        net_.RegisterUser(entry.UserName, entry.Password);
    } else {
        net_.Authenticate(entry.UserName, entry.Password);
    }
    // The user is logged in now: a list that cannot be saved is reported,
    // but does not keep the dialog open (a retry would register twice).
    try {
        Remember(entry);
    } catch (const Exception& failure) {
        ShowError(failure.Message());
    }
    return LoginOutcome::Accepted;
}

void LoginModel::Remember(const LoginEntry& entry) {
    const int32_t index = users_.IndexOfUser(entry.UserName);
    if (!entry.SaveName) {
        if (index >= 0) {
            users_.Delete(index, true);
            users_.SaveUsers(dbms_);
        }
        return;
    }
    // A password is kept only when asked for and a credential store is available; otherwise an
    // empty password is written and the remember flag is cleared.
    const bool keep = entry.SavePassword && users_.CanRememberPasswords();
    const std::string password = keep ? entry.Password : std::string();
    if (index < 0) {
        // A new user goes to the front, so the list stays most recent first.
        users_.InsertUser(0, entry.UserName, keep, password);
    } else {
        users_.SetPassword(index, password);
        users_.SetRemember(index, keep);
    }
    users_.SaveUsers(dbms_);
}

} // namespace vorel
