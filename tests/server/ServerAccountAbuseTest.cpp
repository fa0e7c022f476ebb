#include "ServerTestSupport.h"
#include "accounts/PasswordFormModel.h"
#include "net/EPasswordAgain.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>

using namespace vorel;
using namespace vorel::test;

namespace {

// Account takeovers and look-alikes against the real server.
class AccountAbuseFixture : public ServerFixture {
protected:
    explicit AccountAbuseFixture(StoreKind kind) : ServerFixture(kind) {
        Stop();
        settings.sessionIdleMs = 24 * 60 * 60 * 1000; // only the password's age matters here
        Start();
    }

    static constexpr int64_t kMinute = 60'000;

    std::string SetQuestions(NetClass& client, const std::string& answer) {
        return Raised([&] { client.SetPasswordQuestions("Home?", answer, "", "", "", ""); });
    }
    // The stored answer works for recovery (and changes the password to "new").
    std::string Recover(const std::string& name, const std::string& answer) {
        clock.Advance(10'000); // past any throttling delay
        return Raised(
            [&] { Client()->RecoverPassword("Home?", answer, "", "", "", "", name, "new"); });
    }
};

class ServerAccountAbuseTest : public ::testing::TestWithParam<StoreKind>,
                               public AccountAbuseFixture {
protected:
    ServerAccountAbuseTest() : AccountAbuseFixture(GetParam()) {}
};

// What databases made before a change of the SQLite store's tables keep.
class ServerAccountAbuseSqliteTest : public ::testing::Test, public AccountAbuseFixture {
protected:
    ServerAccountAbuseSqliteTest() : AccountAbuseFixture(StoreKind::Sqlite) {}
};

} // namespace

TEST_P(ServerAccountAbuseTest, SettingQuestionsNeedsARecentPasswordLogin) {
    const std::string again = "为了账号安全，请先输入密码重新登录，再设置密码问题";
    auto alice = NewUser("alice");
    // Registration has just given the password.
    EXPECT_EQ(SetQuestions(*alice, "Paris"), "<nothing raised>");
    clock.Advance(10 * kMinute);
    EXPECT_EQ(SetQuestions(*alice, "Rome"), "<nothing raised>");
    clock.Advance(1);
    // A session whose password is older, such as a stolen access number.
    EXPECT_THROW(alice->SetPasswordQuestions("Home?", "Oslo", "", "", "", ""), EPasswordAgain);
    EXPECT_EQ(SetQuestions(*alice, "Oslo"), again);
    const std::string thief = "AccessID=" + alice->AccessID() +
                              "&ActionName=SET_PWD_QUESTION&Quest1=Home%3F&Quest2=&Quest3="
                              "&Answer1=Oslo&Answer2=&Answer3=";
    EXPECT_EQ(WordOf(PostForm(thief)), again);
    EXPECT_GT(alice->AddCatalog("a", "b"), 0); // the session itself goes on
    EXPECT_EQ(Recover("alice", "Oslo"), "密码问题回答错误");
    // A password login, or a password change, on that client allows it again.
    alice->Authenticate("alice", "pw");
    EXPECT_EQ(SetQuestions(*alice, "Oslo"), "<nothing raised>");
    clock.Advance(11 * kMinute);
    alice->ChangePassword("pw", "pw2");
    EXPECT_EQ(SetQuestions(*alice, "Bern"), "<nothing raised>");
    EXPECT_EQ(Recover("alice", "Bern"), "<nothing raised>");
}

TEST_P(ServerAccountAbuseTest, TheQuestionsDialogLogsInAgainAndRetries) {
    auto alice = NewUser("alice");
    clock.Advance(11 * kMinute);
    PasswordFormModel model(*alice, nullptr, nullptr);
    PasswordFormModel::Questions questions = {{{"Home?", "Lima"}, {"", ""}, {"", ""}}};
    std::optional<std::string> typed = "wrong";
    model.SetPasswordPrompt([&](const std::string&) { return typed; });
    EXPECT_EQ(Raised([&] { model.SetQuestions(questions); }), "用户名或密码错误");
    typed = "pw";
    EXPECT_EQ(model.SetQuestions(questions), PasswordOutcome::Accepted);
    EXPECT_EQ(Recover("alice", "Lima"), "<nothing raised>");
}

TEST_P(ServerAccountAbuseTest, RecoveryCostsTheSameWhateverIsWrong) {
    auto alice = NewUser("alice");
    ASSERT_EQ(SetQuestions(*alice, "Paris"), "<nothing raised>");
    NewUser("bob"); // no questions
    struct Case {
        const char* what;
        std::string name, question, answer;
    };
    const std::vector<Case> cases = {
        {"wrong answer", "alice", "Home?", "Rome"},
        {"wrong question text", "alice", "Pet?", "Paris"},
        {"no questions set", "bob", "Home?", "Paris"},
        {"no such user", "nobody", "Home?", "Paris"},
    };
    for (const auto& c : cases) {
        clock.Advance(10'000);
        const int64_t before = credentials.HashCount();
        EXPECT_EQ(Raised([&] {
                      Client()->RecoverPassword(c.question, c.answer, "", "", "", "", c.name, "x");
                  }),
                  "密码问题回答错误")
            << c.what;
        EXPECT_EQ(credentials.HashCount() - before, 3) << c.what;
    }
}

TEST_P(ServerAccountAbuseTest, LookAlikeNamesAreRefused) {
    NewUser("vorel-demo");
    NewUser(Local("Straße"));
    const std::string rules = "用户名不合规：不能为空，不超过64字节，首尾不能有空白，不含控制字符";
    const std::string taken = "该用户名已被注册";
    struct Case {
        std::string name;
        std::string word;
    };
    const std::vector<Case> cases = {
        {"vorel-demo ", rules},
        {" vorel-demo", rules},
        {Local("vorel-demo\u3000"), rules}, // ideographic space
        {Local("vorel\u0085demo"), rules},  // a control character beyond ASCII
        {Local("vorel\u202edemo"), rules},  // a direction override
        {"VOREL-DEMO", taken},
        {Local("ｖｏｒｅｌ－ｄｅｍｏ"), taken}, // full-width letters
        {Local("vorel-demo\u200b"), rules},     // zero width space: a format character
        {"strasse", taken},
        {Local("v\u043erel-dem\u043e"), taken}, // Cyrillic o
        {Local("vorel-d\u0435mo"), taken},      // Cyrillic e
        {"vorel-demo\xFF", rules},              // not text
        {"vorel-demo\x81", rules},              // cut off
        {"vorel demo", ""},                     // white space inside is fine
    };
    for (const auto& c : cases)
        EXPECT_EQ(Raised([&] { Client()->RegisterUser(c.name, "pw"); }),
                  c.word.empty() ? "<nothing raised>" : c.word)
            << c.name;
}

TEST_F(ServerAccountAbuseSqliteTest, ExistingLookAlikesAndOldSessionsKeepWorking) {
    Stop();
    // A database from before name keys and password times, holding
    // look-alike names and a session.
    const auto path = dir.Path() / "data" / "vorel.sqlite";
    std::filesystem::remove_all(dir.Path() / "data");
    std::filesystem::create_directories(dir.Path() / "data");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string hash = credentials.Hash("pw");
    const std::string access = Credentials::NewAccessNumber();
    const std::string sql =
        "CREATE TABLE users (id INTEGER PRIMARY KEY, name BLOB NOT NULL UNIQUE, password TEXT NOT "
        "NULL, admin INTEGER NOT NULL DEFAULT 0, q1 BLOB NOT NULL DEFAULT '', q2 BLOB NOT NULL "
        "DEFAULT '', q3 BLOB NOT NULL DEFAULT '', a1 TEXT NOT NULL DEFAULT '', a2 TEXT NOT NULL "
        "DEFAULT '', a3 TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE sessions (access TEXT PRIMARY KEY, user INTEGER NOT NULL, seen INTEGER NOT "
        "NULL);"
        "INSERT INTO users(name, password) VALUES (CAST('Bob' AS BLOB), '" +
        hash + "'), (CAST('bob' AS BLOB), '" + hash + "'), (CAST('eve ' AS BLOB), '" + hash +
        "');" + "INSERT INTO sessions VALUES (CAST('" + Credentials::AccessHash(access) +
        "' AS BLOB), 1, " + std::to_string(clock.NowMs()) + ");";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    Start();
    for (const char* name : {"Bob", "bob", "eve "})
        EXPECT_EQ(Raised([&] { Client()->Authenticate(name, "pw"); }), "<nothing raised>") << name;
    for (const char* name : {"BOB", "Eve", "bOb"})
        EXPECT_EQ(Raised([&] { Client()->RegisterUser(name, "pw"); }), "该用户名已被注册") << name;
    // The old session goes on but counts as a password given long ago.
    const std::string form = "AccessID=" + access +
                             "&ActionName=SET_PWD_QUESTION&Quest1=q&Quest2=&Quest3="
                             "&Answer1=a&Answer2=&Answer3=";
    EXPECT_EQ(WordOf(PostForm("AccessID=" + access + "&ActionName=CHECK_RIGHTS&FileID=1")), "");
    EXPECT_EQ(WordOf(PostForm(form)), "为了账号安全，请先输入密码重新登录，再设置密码问题");
    Restart(); // keys are added once
    EXPECT_EQ(Raised([&] { Client()->RegisterUser("BOB", "pw"); }), "该用户名已被注册");
    EXPECT_EQ(Raised([&] { Client()->Authenticate("bob", "pw"); }), "<nothing raised>");
}

// Accounts registered under the rules before look-alikes from other scripts
// were compared: each keeps working, and the first of a look-alike set
// holds the name against new ones, on either store.
TEST_P(ServerAccountAbuseTest, LookAlikesFromBeforeTheScriptRuleKeepWorking) {
    const std::string cyrillic = Local("\u0430lice");
    const std::string hash = credentials.Hash("pw");
    // The keys as the rules before stored them: "u:" and the folded name.
    const auto keyAsBefore = [&] {
        if (storeKind == StoreKind::Postgres) {
            PgRows(database, "UPDATE users SET name_key = '\\x753a'::bytea || name RETURNING id");
            return;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir.Path() / "data" / "vorel.sqlite").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(
            sqlite3_exec(db, "UPDATE users SET name_key = CAST(CAST('u:' AS BLOB) || name AS BLOB)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    };
    for (const std::string& name : {std::string("alice"), cyrillic, std::string("alice\xFF")}) {
        ASSERT_TRUE(store->CreateUser(name, hash, false));
        keyAsBefore();
    }
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        Restart(); // the keys are renewed once
        for (const std::string& name : {std::string("alice"), cyrillic, std::string("alice\xFF")})
            EXPECT_EQ(Raised([&] { Client()->Authenticate(name, "pw"); }), "<nothing raised>")
                << TextCodec::ToUtf8(name);
        for (const std::string& name : {Local("\u0251lice"), Local("al\u0131ce"), Local("ALICE")})
            EXPECT_EQ(Raised([&] { Client()->RegisterUser(name, "pw"); }), "该用户名已被注册")
                << TextCodec::ToUtf8(name);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerAccountAbuseTest, BothStores(), StoreName);
