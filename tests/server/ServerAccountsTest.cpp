/*
 * Runs account scenarios against the real server on each store kind from BothStores: registration
 * and login, how passwords and access numbers are kept, idle expiry of sessions, password change
 * and recovery, slowing of failed logins per name and per address and of registrations per
 * address, and what survives a restart. ServerFixture supplies the server, a clock the tests
 * advance, the store and client helpers; Raised gives the failure word a call raises, or a marker
 * when nothing is raised, and PostForm sends a raw form request.
 */
#include "ServerTestSupport.h"
#include "net/ForumListClass.h"

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

namespace {

class ServerAccountsTest : public ::testing::TestWithParam<StoreKind>, public ServerFixture {
public:
    // Each instance takes its store kind from the test parameter.
    ServerAccountsTest() : ServerFixture(GetParam()) {}
};

} // namespace

TEST_P(ServerAccountsTest, RegisterLogInAndUseTheAccessNumber) {
    auto client = Client();
    client->RegisterUser(Local("张三"), "secret");
    EXPECT_TRUE(client->IsLoggedIn());
    // An access number is at most 40 characters.
    EXPECT_LE(client->AccessID().size(), 40u);
    const std::string first = client->AccessID();
    client->Authenticate(Local("张三"), "secret");
    // Every login issues a new access number.
    EXPECT_NE(client->AccessID(), first);
    EXPECT_EQ(client->UserName(), Local("张三"));
    // Both access numbers work; the stored form is not the number itself.
    EXPECT_FALSE(client->CheckRights("1"));
    EXPECT_EQ(Raised([&] { Client()->RegisterUser(Local("张三"), "x"); }), "该用户名已被注册");
    EXPECT_EQ(Raised([&] { Client()->Authenticate(Local("张三"), "wrong"); }), "用户名或密码错误");
    EXPECT_EQ(Raised([&] { Client()->Authenticate("nobody", "secret"); }), "用户名或密码错误");
    // Empty names, names of spaces only and names containing a tab are all refused with the same
    // rules word.
    EXPECT_EQ(Raised([&] { Client()->RegisterUser("", "x"); }),
              "用户名不合规：不能为空，不超过64字节，首尾不能有空白，不含控制字符");
    EXPECT_EQ(Raised([&] { Client()->RegisterUser("   ", "x"); }),
              "用户名不合规：不能为空，不超过64字节，首尾不能有空白，不含控制字符");
    EXPECT_EQ(Raised([&] { Client()->RegisterUser("tab\there", "x"); }),
              "用户名不合规：不能为空，不超过64字节，首尾不能有空白，不含控制字符");
    // An empty password is the user's choice.
    Client()->RegisterUser("empty", "");
    // Logging in with the empty password works too.
    Client()->Authenticate("empty", "");
}

TEST_P(ServerAccountsTest, PasswordsAndAccessNumbersAreNeverStoredInClear) {
    auto client = NewUser("alice");
    const auto user = store->FindUser("alice");
    ASSERT_TRUE(user);
    // rfind with position 0 tests for the "$argon2id$" prefix, so the stored value is an Argon2id
    // hash.
    EXPECT_EQ(user->PasswordHash.rfind("$argon2id$", 0), 0u);
    // Sessions are found by the AccessHash of the number: the number itself finds nothing, while
    // its hash finds the session.
    EXPECT_EQ(store->UseSession(client->AccessID(), clock.NowMs(), 60'000), std::nullopt);
    EXPECT_TRUE(
        store->UseSession(Credentials::AccessHash(client->AccessID()), clock.NowMs(), 60'000));
}

TEST_P(ServerAccountsTest, RequestsNeedAValidAccessNumberOfTheirOwn) {
    auto alice = NewUser("alice");
    // Before login the client sends an empty access number.
    EXPECT_EQ(WordOf(PostForm("AccessID=&ActionName=GET_LAST_BBS")), "请先登录");
    EXPECT_EQ(WordOf(PostForm("AccessID=123&ActionName=GET_LAST_BBS")), "登录已过期，请重新登录");
    EXPECT_EQ(WordOf(PostForm("AccessID=" + std::string(60, '9') + "&ActionName=GET_LAST_BBS")),
              "登录已过期，请重新登录");
    EXPECT_EQ(WordOf(PostForm("AccessID=" + alice->AccessID() + "x&ActionName=GET_LAST_BBS")),
              "登录已过期，请重新登录");
    EXPECT_EQ(WordOf(PostForm("AccessID=" + alice->AccessID() + "&ActionName=GET_LAST_BBS")), "");
}

TEST_P(ServerAccountsTest, SessionsExpireAfterTheIdlePeriodOnly) {
    auto client = NewUser("alice");
    // Each use restarts the idle time, so 50 s + 50 s = 100 s after login the session still works;
    // only 61 s without use ends it.
    clock.Advance(50'000);
    EXPECT_FALSE(client->CheckRights("1")); // used: the idle period starts again
    clock.Advance(50'000);
    EXPECT_FALSE(client->CheckRights("1"));
    clock.Advance(61'000);
    EXPECT_EQ(Raised([&] { client->AddCatalog("a.info", "a.mp3"); }), "登录已过期，请重新登录");
    // A fresh login on the same client makes the session usable again.
    client->Authenticate("alice", "pw");
    EXPECT_GT(client->AddCatalog("a.info", "a.mp3"), 0);
}

TEST_P(ServerAccountsTest, ChangePasswordNeedsTheOldOneAndEndsOtherLogins) {
    auto client = NewUser("alice");
    auto other = Client();
    other->Authenticate("alice", "pw");
    // A wrong old password is refused and the password stays unchanged.
    EXPECT_EQ(Raised([&] { client->ChangePassword("wrong", "new"); }), "旧密码不正确");
    client->ChangePassword("pw", "new");
    EXPECT_EQ(Raised([&] { Client()->Authenticate("alice", "pw"); }), "用户名或密码错误");
    Client()->Authenticate("alice", "new");
    EXPECT_GT(client->AddCatalog("a", "b"), 0); // this login goes on
    // The change ends the other client's session but not the one that made it.
    EXPECT_EQ(Raised([&] { other->AddCatalog("a", "b"); }), "登录已过期，请重新登录");
}

TEST_P(ServerAccountsTest, RecoveryNeedsEveryQuestionThatWasSet) {
    auto client = NewUser("alice");
    // Question texts with no answers at all are refused, since at least one answered question is
    // needed.
    EXPECT_EQ(Raised([&] { client->SetPasswordQuestions("q1", "", "q2", "", "q3", ""); }),
              "你应当至少填写一个密码问题");
    // The first answer is stored with spaces around it, the second question has no answer and the
    // third answer is "Rex".
    client->SetPasswordQuestions(Local("您的家乡是?"), Local(" 北京 "), "q2", "", "Pet?", "Rex");
    struct Case {
        std::string q1, a1, q3, a3, result;
    };
    // Every answered question must match: a wrong third or first answer, a different first
    // question text or a missing third answer fails; the last case passes with trimmed, case-blind
    // answers.
    const std::vector<Case> cases = {
        {Local("您的家乡是?"), Local("北京"), "Pet?", "wrong", "密码问题回答错误"},
        {Local("您的家乡是?"), Local("上海"), "Pet?", "Rex", "密码问题回答错误"},
        {"other question", Local("北京"), "Pet?", "Rex", "密码问题回答错误"},
        {Local("您的家乡是?"), Local("北京"), "Pet?", "", "密码问题回答错误"},
        // Answers compare trimmed and without regard to case.
        {Local("您的家乡是?"), Local("北京  "), "Pet?", " rEX", "<nothing raised>"},
    };
    for (const auto& c : cases) {
        // Advancing 10 s before each attempt keeps the per-name delay out of the results.
        clock.Advance(10'000); // past any throttling delay
        EXPECT_EQ(Raised([&] {
                      Client()->RecoverPassword(c.q1, c.a1, "q2", "", c.q3, c.a3, "alice", "fresh");
                  }),
                  c.result)
            << c.a1 << "/" << c.a3;
    }
    Client()->Authenticate("alice", "fresh");
    // Recovery ends the sessions opened before it, like a password change.
    EXPECT_EQ(Raised([&] { client->AddCatalog("a", "b"); }), "登录已过期，请重新登录");
    // A user who never set questions cannot be recovered, nor can nobody.
    NewUser("bob");
    EXPECT_EQ(Raised([&] { Client()->RecoverPassword("", "", "", "", "", "", "bob", "x"); }),
              "密码问题回答错误");
    EXPECT_EQ(Raised([&] { Client()->RecoverPassword("", "", "", "", "", "", "nobody", "x"); }),
              "密码问题回答错误");
}

TEST_P(ServerAccountsTest, FailedLoginsAreSlowedPerUserName) {
    NewUser("alice");
    NewUser("bob");
    // After three failures for alice even her right password is refused, while bob logs in
    // normally.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Raised([&] { Client()->Authenticate("alice", "bad"); }), "用户名或密码错误");
    // From now on even the right password waits, while other users go on.
    EXPECT_EQ(Raised([&] { Client()->Authenticate("alice", "pw"); }), "尝试次数过多，请稍后再试");
    Client()->Authenticate("bob", "pw");
    // The first delay is about 1 s, so 1001 ms later a try is allowed; its failure doubles the
    // delay, so 1001 ms on is still too early and a further 1000 ms (2001 in all) is enough.
    clock.Advance(1001);
    EXPECT_EQ(Raised([&] { Client()->Authenticate("alice", "bad"); }), "用户名或密码错误");
    clock.Advance(1001); // the delay doubled
    EXPECT_EQ(Raised([&] { Client()->Authenticate("alice", "pw"); }), "尝试次数过多，请稍后再试");
    clock.Advance(1000);
    Client()->Authenticate("alice", "pw");
    // A success clears the name's count.
    EXPECT_EQ(Raised([&] { Client()->Authenticate("alice", "bad"); }), "用户名或密码错误");
    Client()->Authenticate("alice", "pw");
    // Recovery attempts count the same way.
    for (int i = 0; i < 3; ++i)
        Raised([&] { Client()->RecoverPassword("", "", "", "", "", "", "bob", "x"); });
    EXPECT_EQ(Raised([&] { Client()->RecoverPassword("", "", "", "", "", "", "bob", "x"); }),
              "尝试次数过多，请稍后再试");
}

TEST_P(ServerAccountsTest, FailedLoginsAreSlowedPerAddress) {
    Stop();
    // With this setting, five failures for five different names from one address are enough to
    // refuse carol's correct login, and 2000 ms later it goes through.
    settings.addressThrottle = {4, 1000, 8000, 60'000};
    Start();
    for (int i = 0; i < 5; ++i)
        Raised([&] { Client()->Authenticate("user" + std::to_string(i), "bad"); });
    NewUser("carol");
    EXPECT_EQ(Raised([&] { Client()->Authenticate("carol", "pw"); }), "尝试次数过多，请稍后再试");
    clock.Advance(2000);
    Client()->Authenticate("carol", "pw");
}

TEST_P(ServerAccountsTest, EverythingSurvivesARestart) {
    auto client = NewUser("alice");
    client->SetPasswordQuestions("q", "a", "", "", "", "");
    const int32_t lesson = client->AddCatalog("a.info", "a.mp3");
    client->PostTopic(0, "Title", "Body");
    store->AddBulletin("news");
    const std::string access = client->AccessID();
    // The raw form with the old number gets "0 1", so the session was kept in the store and not
    // only in the old process.
    Restart();
    // The access number is still valid against the new process.
    EXPECT_EQ(PostForm("AccessID=" + access +
                       "&ActionName=CHECK_RIGHTS&FileID=" + std::to_string(lesson)),
              "0 1");
    // A new client is made for the restarted server, and logging in on it still finds the account.
    client = std::make_unique<NetClass>(zlib, Root());
    client->Authenticate("alice", "pw");
    EXPECT_TRUE(client->CheckRights(std::to_string(lesson)));
    ForumListClass topics;
    client->GetTopics(0, topics);
    ASSERT_EQ(topics.Count(), 1);
    EXPECT_EQ(topics.At(0)->Title, "Title");
    int32_t index = -1;
    std::string text;
    // Index -1 with true gets the bulletin added before the restart.
    EXPECT_TRUE(client->GetBulletin(index, text, true));
    EXPECT_EQ(text, "news");
    // The recovery questions were kept too: recovery sets "pw2" and the login with it works.
    Client()->RecoverPassword("q", "a", "", "", "", "", "alice", "pw2");
    Client()->Authenticate("alice", "pw2");
}

TEST_P(ServerAccountsTest, ManyNewAccountsFromOneAddressAreSlowed) {
    Stop();
    // With this setting three registrations from one address pass, the fourth is refused and no
    // user is made, and 60'000 ms later it succeeds.
    settings.registrationThrottle = {3, 60'000, 600'000, 3'600'000};
    Start();
    for (int i = 0; i < 3; ++i)
        Client()->RegisterUser("pupil" + std::to_string(i), "pw");
    EXPECT_EQ(Raised([&] { Client()->RegisterUser("pupil3", "pw"); }), "注册过于频繁，请稍后再试");
    EXPECT_FALSE(store->FindUser("pupil3"));
    Client()->Authenticate("pupil0", "pw"); // logins are not affected
    clock.Advance(60'000);
    Client()->RegisterUser("pupil3", "pw");
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerAccountsTest, BothStores(), StoreName);
