/*
 * Checks the program's row classes and the user list that saves through them: how each row body is
 * laid out, which class identifiers are pinned, and how UserSaveClass divides a user between the
 * table file and a credential store. Tests read the user table back through OpenSet, so they check
 * both what the list reports and what the file holds. FileContains scans raw file bytes to show
 * that a password left no trace. The fixture's in-memory store can be made unavailable or emptied,
 * which drives the lost-password paths.
 */
#include "DbTestSupport.h"

#include "accounts/UserObject.h"
#include "accounts/UserSaveClass.h"
#include "dictation/ListenItemObject.h"
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "objectdb/ConfigObject.h"
#include "objectdb/InMemoryCredentialStore.h"

#include <algorithm>
#include <cstring>
#include <functional>

using namespace vorel;
using namespace vorel::test;

namespace {

class ProgramTables : public DbTest {
protected:
    struct UserRow {
        std::string UserName;
        std::string Password;
        bool RememberPassword;
    };

    // Walks the user table from the first row to Eof. The first row is copied before any MoveNext,
    // so opening with true has already loaded it into row.
    std::vector<UserRow> Rows() {
        UserObject row;
        auto set = OpenSet(row, true);
        std::vector<UserRow> rows;
        while (!set->Eof()) {
            rows.push_back({row.UserName, row.Password, row.RememberPassword});
            set->MoveNext(true, nullptr);
        }
        return rows;
    }

    // Scans the raw bytes from Bytes() rather than decoded rows, so text left in stale space also
    // counts as a match.
    bool FileContains(std::string_view text) const {
        const auto b = Bytes();
        return std::search(b.begin(), b.end(), text.begin(), text.end()) != b.end();
    }

    // Passes only if call throws an Exception whose message equals the localized text. A normal
    // return records a failure, and any other exception type escapes.
    void ExpectMessage(const std::function<void()>& call, const char* text) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), Local(text));
        }
    }

    // Shared by every UserSaveClass a test builds, so a second instance that loads the table finds
    // what the first one stored.
    InMemoryCredentialStore store;
};

} // namespace

TEST_F(ProgramTables, RowClassesCarryTheirIdentifiersAndCaptions) {
    UserObject user;
    ConfigObject config;
    ListenItemObject item;
    EXPECT_EQ(user.ClassID().ToString(), "{9F4C3FAC-213C-446C-8D02-9E5DF0780314}");
    EXPECT_EQ(user.Caption(), Local("本地用户表"));
    EXPECT_EQ(config.ClassID().ToString(), "{53921832-DBA0-4488-BF51-63DD13B3F51C}");
    EXPECT_EQ(config.Caption(), Local("配置信息表"));
    EXPECT_EQ(item.ClassID().ToString(), "{D6B6622C-4513-4488-B3C4-D41C136F9964}");
    EXPECT_EQ(item.Caption(), Local("听写记录表"));
}

TEST_F(ProgramTables, RowBodiesAreWrittenInOrder) {
    MemoryStreamClass userBody;
    UserObject user;
    user.UserName = "ann";
    user.Password = "pw";
    user.RememberPassword = true;
    user.SaveToStream(userBody);
    // Each string is a 4-byte little-endian length followed by its bytes, and the flag takes one
    // byte: 4+3 for ann, 4+2 for pw and 1 for true give 14.
    const std::string expectedUser("\3\0\0\0ann\2\0\0\0pw\1", 14);
    EXPECT_EQ(std::string(userBody.Memory(), 14), expectedUser);
    EXPECT_EQ(userBody.GetSize(), 14);

    MemoryStreamClass configBody;
    ConfigObject config;
    config.LoopCount = 0x01020304;
    config.SaveToStream(configBody);
    // LoopCount is written little-endian, so 0x01020304 becomes 04 03 02 01, followed by a fifth
    // byte that is zero here.
    EXPECT_EQ(std::string(configBody.Memory(), 5), std::string("\4\3\2\1\0", 5));

    MemoryStreamClass itemBody;
    ListenItemObject item;
    item.DictationDate = 2.5;
    item.LessonTitle = "L";
    item.DictationTitle = "T";
    item.Answers.WriteText("zz");
    item.SaveToStream(itemBody);
    // The 8 raw bytes of the double come first, then four zero bytes, then the two titles and the
    // Answers text, each as a 4-byte length plus content: 8+20 bytes in all.
    std::string expected(8, '\0');
    const double date = 2.5;
    std::memcpy(expected.data(), &date, 8);
    expected += std::string("\0\0\0\0"
                            "\1\0\0\0L"
                            "\1\0\0\0T"
                            "\2\0\0\0zz",
                            4 + 5 + 5 + 6);
    EXPECT_EQ(std::string(itemBody.Memory(), static_cast<size_t>(itemBody.GetSize())), expected);

    itemBody.SetPosition(0);
    ListenItemObject loaded;
    loaded.LoadFromStream(itemBody);
    EXPECT_EQ(loaded.GetDictationDate(), 2.5);
    EXPECT_EQ(loaded.GetLessonTitle(), "L");
    EXPECT_EQ(loaded.GetDictationTitle(), "T");
    EXPECT_EQ(loaded.Answers.GetSize(), 2);
}

TEST_F(ProgramTables, UserWithoutKeptPasswordRoundTrips) {
    UserSaveClass users(&store);
    users.AddUser("alice", "", false);
    users.SaveUsers(*dbms);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].UserName, "alice");
    EXPECT_EQ(rows[0].Password, "");
    EXPECT_FALSE(rows[0].RememberPassword);
    UserSaveClass loaded(&store);
    loaded.LoadUsers(*dbms);
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.GetUserName(0), "alice");
    EXPECT_EQ(loaded.GetPassword(0), "");
    EXPECT_FALSE(loaded.GetRemember(0));
}

TEST_F(ProgramTables, IndexOfUserIsExactAndCaseSensitive) {
    UserSaveClass users;
    EXPECT_EQ(users.IndexOfUser("Bob"), -1);
    users.AddUser("bob", "", false);
    users.AddUser("Bob", "", false);
    // InsertUser takes index, name, remember flag and then password, an order unlike AddUser's.
    // Inserting at 0 shifts bob and Bob to 1 and 2.
    users.InsertUser(0, "carol", false, "");
    EXPECT_EQ(users.IndexOfUser("carol"), 0);
    EXPECT_EQ(users.IndexOfUser("Bob"), 2);
    // Matching is whole-string and case-sensitive, so neither another case nor a prefix finds a
    // user.
    EXPECT_EQ(users.IndexOfUser("BOB"), -1);
    EXPECT_EQ(users.IndexOfUser("dave"), -1);
    EXPECT_EQ(users.IndexOfUser("bo"), -1);
}

TEST_F(ProgramTables, GettersAndSettersCheckTheIndex) {
    UserSaveClass users;
    users.AddUser("a", "p", true);
    // An index equal to Count() is already out of range. The getters share one message and the
    // setters another.
    ExpectMessage([&] { users.GetUserName(users.Count()); }, "取本地用户名时，下标出界");
    ExpectMessage([&] { users.GetPassword(-1); }, "取本地用户名时，下标出界");
    ExpectMessage([&] { users.GetRemember(1); }, "取本地用户名时，下标出界");
    ExpectMessage([&] { users.SetPassword(-1, "x"); }, "设定本地用户名时，下标出界");
    ExpectMessage([&] { users.SetRemember(1, false); }, "设定本地用户名时，下标出界");
    EXPECT_THROW(users.InsertUser(5, "z", false, ""), Exception);
    users.SetPassword(0, "q");
    users.SetRemember(0, false);
    EXPECT_EQ(users.GetPassword(0), "q");
    EXPECT_FALSE(users.GetRemember(0));
}

// A save rewrites the table, so the five earlier rows leave nothing behind. Rows follow list
// order, which puts the inserted first before second.
TEST_F(ProgramTables, SavingTwoUsersAfterFiveLeavesExactlyTwoRowsInOrder) {
    {
        UserSaveClass five(&store);
        for (auto name : {"u1", "u2", "u3", "u4", "u5"})
            five.AddUser(name, "", false);
        five.SaveUsers(*dbms);
    }
    UserSaveClass two(&store);
    two.AddUser("second", "", false);
    two.InsertUser(0, "first", false, "");
    two.SaveUsers(*dbms);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].UserName, "first");
    EXPECT_EQ(rows[1].UserName, "second");
}

TEST_F(ProgramTables, RememberedPasswordGoesToTheStoreNotTheFile) {
    UserSaveClass users(&store);
    EXPECT_TRUE(users.CanRememberPasswords());
    // With remember set and a store available, the password goes to the store under the user name.
    // The row keeps an empty password with the flag set, and loading fills the password back in
    // from the store.
    users.AddUser("ann", "s3cret-pw", true);
    users.SaveUsers(*dbms);
    EXPECT_FALSE(users.PasswordsLost());
    EXPECT_FALSE(FileContains("s3cret-pw"));
    EXPECT_EQ(store.Load("ann"), "s3cret-pw");
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Password, "");
    EXPECT_TRUE(rows[0].RememberPassword);

    UserSaveClass loaded(&store);
    loaded.LoadUsers(*dbms);
    EXPECT_EQ(loaded.GetPassword(0), "s3cret-pw");
    EXPECT_TRUE(loaded.GetRemember(0));
}

TEST_F(ProgramTables, WithoutAStoreThePasswordIsNotKeptAndTheCallerKnows) {
    // With the store unavailable, the save clears the row's remember flag and reports
    // PasswordsLost, while the in-memory list keeps the password.
    store.SetAvailable(false);
    UserSaveClass users(&store);
    EXPECT_FALSE(users.CanRememberPasswords());
    users.AddUser("ann", "s3cret-pw", true);
    users.SaveUsers(*dbms);
    EXPECT_TRUE(users.PasswordsLost());
    EXPECT_FALSE(FileContains("s3cret-pw"));
    EXPECT_FALSE(Rows().at(0).RememberPassword);
    EXPECT_EQ(users.GetPassword(0), "s3cret-pw"); // memory keeps it for this run
    EXPECT_FALSE(UserSaveClass(nullptr).CanRememberPasswords());
}

TEST_F(ProgramTables, StoredPasswordThatIsGoneIsReportedOnLoad) {
    UserSaveClass users(&store);
    users.AddUser("ann", "pw", true);
    users.SaveUsers(*dbms);
    // The row still asks for a remembered password that the store can no longer give, so loading
    // reports the loss and yields an empty password.
    store.Remove("ann");
    UserSaveClass loaded(&store);
    loaded.LoadUsers(*dbms);
    EXPECT_TRUE(loaded.PasswordsLost());
    EXPECT_EQ(loaded.GetPassword(0), "");
}

TEST_F(ProgramTables, PlainPasswordOfAnOlderFileMovesToTheStore) {
    {
        // Writes rows with plain passwords in them. Because row is reused, other also carries
        // RememberPassword true.
        UserObject row;
        auto set = OpenSet(row);
        row.UserName = "old";
        row.Password = "legacy-plain";
        row.RememberPassword = true;
        set->Append(nullptr);
        row.UserName = "other";
        row.Password = "other-plain";
        set->Append(nullptr);
    }
    UserSaveClass users(&store);
    users.LoadUsers(*dbms);
    EXPECT_EQ(users.GetPassword(0), "legacy-plain");
    EXPECT_EQ(users.GetPassword(1), "other-plain");
    // Even though other is deleted, its plain password must vanish from the file bytes. Meanwhile
    // old's password moves to the store and its row password becomes empty.
    users.Delete(1, true);
    users.SaveUsers(*dbms);
    EXPECT_EQ(store.Load("old"), "legacy-plain");
    EXPECT_FALSE(FileContains("legacy-plain")); // not even as leftover bytes
    EXPECT_FALSE(FileContains("other-plain"));
    EXPECT_EQ(Rows().at(0).Password, "");
}

TEST_F(ProgramTables, ForgettingAPasswordOrAUserClearsTheStore) {
    UserSaveClass users(&store);
    users.AddUser("ann", "a", true);
    users.AddUser("bob", "b", true);
    users.SaveUsers(*dbms);
    // Turning remember off and deleting a user must each take that user's entry out of the store
    // on the next save.
    users.SetRemember(0, false);
    users.Delete(1, true);
    users.SaveUsers(*dbms);
    EXPECT_TRUE(store.Entries().empty());
}

TEST_F(ProgramTables, ConfigurationRowHoldsTheLoopCount) {
    ConfigObject config;
    {
        auto set = OpenSet(config);
        EXPECT_TRUE(set->Eof()); // no row: the caller keeps its start value
        config.LoopCount = 12;
        set->Append(nullptr);
    }
    config.LoopCount = 0;
    // LoopCount is zeroed first, which shows that opening with true reloads 12 from the single
    // row.
    auto set = OpenSet(config, true);
    EXPECT_EQ(config.LoopCount, 12);
    EXPECT_EQ(set->RecordCount(), 1);
}
