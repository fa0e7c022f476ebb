/*
 * Holds the remembered users as records in memory and moves them to and from the user table and
 * the credential store. LoadUsers fills the list from the table and takes remembered passwords
 * from the store. SaveUsers writes only names and flags to the table, hands passwords to the store
 * through KeepPassword, and removes store entries of users dropped from the list. Index accessors
 * throw an Exception when out of range. Each load or save resets passwordsLost_, and sets it when
 * a wanted password could not be found or kept.
 */
#include "accounts/UserSaveClass.h"

#include "accounts/UserObject.h"
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "objectdb/CredentialStore.h"
#include "objectdb/DatabaseTransaction.h"
#include "objectdb/ObjectDBMSClass.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vorel {

namespace {

constexpr const char* kGetOutOfRange = "取本地用户名时，下标出界";
constexpr const char* kSetOutOfRange = "设定本地用户名时，下标出界";

std::unique_ptr<UserSaveRec> NewRecord(std::string_view name, std::string_view password,
                                       bool remember) {
    auto record = std::make_unique<UserSaveRec>();
    record->Password = password;
    record->UserName = name;
    record->RememberPassword = remember;
    return record;
}

} // namespace

UserSaveClass::UserSaveClass(CredentialStore* store) : store_(store) {}

UserSaveRec& UserSaveClass::AddUser(std::string_view name, std::string_view password,
                                    bool remember) {
    auto record = NewRecord(name, password, remember);
    // The reference is taken before the pointer moves into the list, so it still refers to the
    // added record.
    UserSaveRec& added = *record;
    Add(std::move(record));
    return added;
}

void UserSaveClass::InsertUser(int32_t index, std::string_view name, bool remember,
                               std::string_view password) {
    auto record = NewRecord(name, password, remember);
    Insert(index, std::move(record));
}

int32_t UserSaveClass::IndexOfUser(std::string_view name) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (At(i)->UserName == name)
            return i;
    return -1;
}

UserSaveRec& UserSaveClass::Record(int32_t index, const char* message) const {
    // Shared bounds check: getters and setters differ only in the message text raised.
    if (index < 0 || index >= Count())
        throw Exception(Local(message));
    return *At(index);
}

const std::string& UserSaveClass::GetUserName(int32_t index) const {
    return Record(index, kGetOutOfRange).UserName;
}

const std::string& UserSaveClass::GetPassword(int32_t index) const {
    return Record(index, kGetOutOfRange).Password;
}

bool UserSaveClass::GetRemember(int32_t index) const {
    return Record(index, kGetOutOfRange).RememberPassword;
}

void UserSaveClass::SetPassword(int32_t index, std::string_view password) {
    Record(index, kSetOutOfRange).Password = password;
}

void UserSaveClass::SetRemember(int32_t index, bool remember) {
    Record(index, kSetOutOfRange).RememberPassword = remember;
}

bool UserSaveClass::CanRememberPasswords() const {
    // False without a store or when the store reports itself unavailable.
    return store_ != nullptr && store_->Available();
}

void UserSaveClass::LoadUsers(ObjectDBMSClass& dbms) {
    passwordsLost_ = false;
    UserObject row;
    auto set = dbms.OpenTable(row);
    // The old list or the new one, never a part of it.
    DatabaseTransaction transaction(dbms.Connection());
    set->Open(true, nullptr);
    while (!set->Eof()) {
        std::string password = row.Password;
        // A row of an older file may still hold the password in clear; it is
        // used as it is and moves to the store on the next save.
        if (row.RememberPassword && password.empty()) {
            // A remembered row whose password is not found in the store still loads with an empty
            // password, and the loss is flagged.
            auto stored = store_ != nullptr ? store_->Load(row.UserName) : std::nullopt;
            if (stored)
                password = std::move(*stored);
            else
                passwordsLost_ = true;
        }
        AddUser(row.UserName, password, row.RememberPassword);
        set->MoveNext(true, nullptr);
    }
}

bool UserSaveClass::KeepPassword(const UserSaveRec& record) {
    if (!record.RememberPassword) {
        // Dropping the remember flag also deletes any stored password for that name.
        if (store_ != nullptr)
            store_->Remove(record.UserName);
        return false;
    }
    if (store_ != nullptr && store_->Store(record.UserName, record.Password))
        return true;
    // A wanted password that cannot be stored is written as not remembered, and the loss is
    // flagged.
    passwordsLost_ = true;
    return false;
}

void UserSaveClass::SaveUsers(ObjectDBMSClass& dbms) {
    passwordsLost_ = false;
    UserObject row;
    auto set = dbms.OpenTable(row);
    // The old list or the new one, never a part of it.
    DatabaseTransaction transaction(dbms.Connection());
    set->Open(true, nullptr);
    std::vector<std::string> previous;
    while (!set->Eof()) {
        // Old names are collected before the table is emptied, so the store entries of removed
        // users can be found afterwards.
        previous.push_back(row.UserName);
        set->MoveNext(true, nullptr);
    }
    set->EmptyTable();
    for (int32_t i = 0; i < Count(); ++i) {
        const auto& record = *At(i);
        row.UserName = record.UserName;
        // The table itself never receives a password.
        row.Password.clear();
        row.RememberPassword = KeepPassword(record);
        set->Append(nullptr);
    }
    // Rows of older files held passwords in clear; none may survive as
    // leftover bytes after the rows that replaced them.
    set->WipeFreeSpace();
    transaction.Commit();
    // Users no longer listed leave no password behind.
    if (store_ != nullptr)
        for (const auto& name : previous)
            if (IndexOfUser(name) < 0)
                store_->Remove(name);
}

} // namespace vorel
