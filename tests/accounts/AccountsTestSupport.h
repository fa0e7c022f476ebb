/*
 * Shared fixture for the account tests. It builds on NetFixture's scripted server and client, and
 * points the database at a file in a fresh temporary directory. Its helpers save users or read
 * them back through UserSaveClass, and inspect the raw file, the requests and the recorded boxes.
 */
#pragma once

#include "accounts/UserSaveClass.h"
#include "net/NetTestSupport.h"
#include "objectdb/InMemoryCredentialStore.h"
#include "objectdb/ObjectDBMSClass.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vorel::test {

// A client on a scripted loopback server, a database file in a fresh
// directory, an in-memory keyring and recorded message boxes.
struct AccountsFixture : NetFixture {
    TempDir dir;
    // Declared after dir, so the directory exists when the path is formed; the constructor then
    // points the database at this path.
    std::string path = dir.File("Vorel.xDB");
    ObjectDBMSClass dbms;
    InMemoryCredentialStore store;
    RecordingMessageHelpers boxes;

    AccountsFixture() { dbms.Connection().SetDatabaseName(path); }

    // Saved users as (name, password, remember), written to the database.
    struct User {
        std::string name;
        std::string password;
        bool remember;
        bool operator==(const User&) const = default;
    };
    void SaveUsers(const std::vector<User>& list) {
        UserSaveClass users(&store);
        for (const auto& user : list)
            users.AddUser(user.name, user.password, user.remember);
        // The passwords go through the keyring store passed to UserSaveClass, and the list is
        // written to the database.
        users.SaveUsers(dbms);
    }
    std::vector<User> SavedUsers() {
        UserSaveClass users(&store);
        users.LoadUsers(dbms);
        std::vector<User> list;
        for (int32_t i = 0; i < users.Count(); ++i)
            list.push_back({users.GetUserName(i), users.GetPassword(i), users.GetRemember(i)});
        return list;
    }
    // Reads the raw file bytes, so a test can show that a password was not written as plain text.
    bool FileContains(const std::string& text) const {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        return bytes.find(text) != std::string::npos;
    }
    size_t RequestCount() { return server.Requests().size(); }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes.boxes)
            texts.push_back(box.text);
        return texts;
    }
};

} // namespace vorel::test
