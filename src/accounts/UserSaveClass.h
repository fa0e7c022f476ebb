#pragma once

#include "foundation/VirtualListClass.h"

#include <string>
#include <string_view>

namespace vorel {

class CredentialStore;
class ObjectDBMSClass;

struct UserSaveRec {
    std::string Password;
    std::string UserName;
    bool RememberPassword = false;
};

// The users the login dialog remembers, most recently added first. Passwords
// are kept in memory; on disk the user table holds names only and remembered
// passwords go to the credential store.
class UserSaveClass : public RecordListClass<UserSaveRec> {
public:
    // store may be null: then no password is ever kept.
    explicit UserSaveClass(CredentialStore* store = nullptr);

    UserSaveRec& AddUser(std::string_view name, std::string_view password, bool remember);
    void InsertUser(int32_t index, std::string_view name, bool remember, std::string_view password);
    // Exact, case-sensitive byte comparison; -1 when absent.
    int32_t IndexOfUser(std::string_view name) const;

    const std::string& GetUserName(int32_t index) const;
    const std::string& GetPassword(int32_t index) const;
    bool GetRemember(int32_t index) const;
    void SetPassword(int32_t index, std::string_view password);
    void SetRemember(int32_t index, bool remember);

    // Appends one record per row of the user table.
    void LoadUsers(ObjectDBMSClass& dbms);
    // Rewrites the user table from the list, in list order.
    void SaveUsers(ObjectDBMSClass& dbms);

    // Whether a password can be remembered at all on this system.
    bool CanRememberPasswords() const;
    // True when the last LoadUsers or SaveUsers could not keep or find a
    // password that a user asked to be remembered.
    bool PasswordsLost() const { return passwordsLost_; }

private:
    UserSaveRec& Record(int32_t index, const char* message) const;
    bool KeepPassword(const UserSaveRec& record);

    CredentialStore* store_;
    bool passwordsLost_ = false;
};

} // namespace vorel
