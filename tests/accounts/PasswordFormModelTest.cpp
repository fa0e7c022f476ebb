/*
 * Tests PasswordFormModel's three actions: changing the password, setting the recovery questions
 * and recovering without a login. It checks what is verified locally before any request, the exact
 * bodies sent and how refusals are raised. It also covers the retry through the password prompt
 * when the server asks for a fresh login, and the update of a remembered password among the saved
 * users. A single model built from the fixture's net, dbms and store serves each test.
 */
#include "accounts/PasswordFormModel.h"
#include "AccountsTestSupport.h"
#include "foundation/TextCodec.h"
#include "net/RequestEncoder.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vorel;
using namespace vorel::test;

namespace {

class PasswordFormModelTest : public ::testing::Test, public AccountsFixture {
protected:
    // The model is built before any login, so each test logs in itself with LogIn("77"), which
    // authenticates as "user".
    PasswordFormModel model{net, &dbms, &store};

    // Fixed questions q1 to q3 are paired with the given answers, and unset answers are empty.
    static PasswordFormModel::Questions Asked(const std::string& a1, const std::string& a2 = "",
                                              const std::string& a3 = "") {
        return {{{"q1", a1}, {"q2", a2}, {"q3", a3}}};
    }
    // Exactly one box is expected; an empty string is returned when there is none, so the caller's
    // comparison fails instead of indexing an empty vector.
    std::string OnlyMessage() {
        EXPECT_EQ(boxes.boxes.size(), 1u);
        return boxes.boxes.empty() ? "" : boxes.boxes[0].text;
    }
};

} // namespace

TEST_F(PasswordFormModelTest, QuestionListStartsWithTheInvitation) {
    const auto& list = PasswordFormModel::QuestionList();
    EXPECT_EQ(list.front(), Local("***自定义密码提示问题***"));
    EXPECT_EQ(list[1], Local("您的家乡是?"));
    EXPECT_EQ(list.back(), Local("您最难忘的事情是?"));
}

// A confirmation differing from the new password, including an empty one against "n", stays on the
// password field with a message and sends nothing. An empty new password with an empty
// confirmation is accepted. Values are URL-encoded, so "o d" becomes "o+d" and "n&1" becomes
// "n%261", and the AccessID from the login comes first.
TEST_F(PasswordFormModelTest, ChangeChecksTheCopiesThenSends) {
    LogIn("77");
    struct Case {
        std::string oldPw, newPw, confirm;
        PasswordOutcome outcome;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"o", "n", "m", PasswordOutcome::StayFocusPassword, ""},
        {"o", "n", "", PasswordOutcome::StayFocusPassword, ""},
        {"o", "", "", PasswordOutcome::Accepted,
         "AccessID=77&ActionName=CHANGE_PWD&OldPasswd=o&NewPasswd="},
        {"o d", "n&1", "n&1", PasswordOutcome::Accepted,
         "AccessID=77&ActionName=CHANGE_PWD&OldPasswd=o+d&NewPasswd=n%261"},
    };
    for (const auto& c : cases) {
        boxes.boxes.clear();
        const size_t before = RequestCount();
        Answer("0");
        EXPECT_EQ(model.ChangePassword(c.oldPw, c.newPw, c.confirm), c.outcome);
        if (c.body.empty()) {
            EXPECT_EQ(OnlyMessage(), Local("新密码与确认密码不相符"));
            EXPECT_EQ(RequestCount(), before);
        } else {
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_EQ(LastBody(), c.body);
        }
    }
}

// Both actions raise the same not-logged-in message, and because nothing logged in here the server
// has received no request at all.
TEST_F(PasswordFormModelTest, ChangeOrSettingWithoutLoginSendsNothing) {
    const std::string message = Local("尚未登录，不能更改用户密码");
    EXPECT_EQ(Raised([&] { model.ChangePassword("o", "n", "n"); }), message);
    EXPECT_EQ(Raised([&] { model.SetQuestions(Asked("a")); }), message);
    EXPECT_EQ(RequestCount(), 0u);
}

// Code 3 followed by a word raises the word. Code 3 alone raises the local unknown-error prefix
// followed by the code.
TEST_F(PasswordFormModelTest, RefusalRaisesTheServersWord) {
    LogIn("77");
    Answer("3 WrongPassword");
    EXPECT_EQ(Raised([&] { model.ChangePassword("o", "n", "n"); }), "WrongPassword");
    Answer("3");
    EXPECT_EQ(Raised([&] { model.Recover(Asked(""), "u", "n", "n"); }), Local("未知错误：") + "3");
}

// An empty first answer is refused even though the later two are filled. The single request
// counted is the login, so nothing was sent for the setting.
TEST_F(PasswordFormModelTest, SettingNeedsTheFirstAnswerOnly) {
    LogIn("77");
    EXPECT_EQ(model.SetQuestions(Asked("", "a2", "a3")), PasswordOutcome::StayFocusFirstAnswer);
    EXPECT_EQ(OnlyMessage(), Local("你应当至少填写一个密码问题"));
    EXPECT_EQ(RequestCount(), 1u);

    // Questions left at the invitation go out as they are, empty answers too.
    const std::string invitation = PasswordFormModel::QuestionList()[0];
    PasswordFormModel::Questions asked = {
        {{PasswordFormModel::QuestionList()[3], "me"}, {invitation, ""}, {invitation, ""}}};
    Answer("0");
    EXPECT_EQ(model.SetQuestions(asked), PasswordOutcome::Accepted);
    // The expectation is built with RequestEncoder::FormBody so that the list question's local
    // text is encoded the way the model encodes it.
    EXPECT_EQ(LastBody(),
              RequestEncoder::FormBody(std::vector<std::string>{
                  "AccessID=77", "ActionName=SET_PWD_QUESTION",
                  "Quest1=" + PasswordFormModel::QuestionList()[3], "Quest2=" + invitation,
                  "Quest3=" + invitation, "Answer1=me", "Answer2=", "Answer3="}));
}

// Recovery needs no login and accepts an empty first answer; its body has no AccessID and ends
// with the user name and the new password.
TEST_F(PasswordFormModelTest, RecoveryNeedsNoLoginAndNoAnswer) {
    EXPECT_EQ(model.Recover(Asked(""), "ann", "n1", "n2"), PasswordOutcome::StayFocusPassword);
    EXPECT_EQ(OnlyMessage(), Local("新密码与确认密码不相符"));
    EXPECT_EQ(RequestCount(), 0u);
    Answer("0");
    EXPECT_EQ(model.Recover(Asked(""), "ann", "n1", "n1"), PasswordOutcome::Accepted);
    EXPECT_EQ(LastBody(), "ActionName=RECOVER_PWD&Quest1=q1&Quest2=q2&Quest3=q3&Answer1=&"
                          "Answer2=&Answer3=&UserName=ann&NewPwd=n1");
}

// Only users who remember a password get the new one, and each keeps its place in the list. The
// password is stored only in the keyring and never in the file.
TEST_F(PasswordFormModelTest, NewPasswordReplacesTheRememberedOne) {
    SaveUsers({{"other", "po", true}, {"user", "old-pw", true}, {"plain", "", false}});
    LogIn("77"); // as "user"
    Answer("0");
    model.ChangePassword("old-pw", "new-pw", "new-pw");
    EXPECT_EQ(
        SavedUsers(),
        (std::vector<User>{{"other", "po", true}, {"user", "new-pw", true}, {"plain", "", false}}));
    EXPECT_FALSE(FileContains("new-pw"));

    Answer("0");
    model.Recover(Asked(""), "plain", "p2", "p2"); // not remembered: stays so
    Answer("0");
    model.Recover(Asked(""), "other", "p3", "p3");
    EXPECT_EQ(
        SavedUsers(),
        (std::vector<User>{{"other", "p3", true}, {"user", "new-pw", true}, {"plain", "", false}}));
}

// A reply with code 4 passes its word to the prompt. If the prompt returns a password, the model
// authenticates "user" with it and retries the setting with the new access number 555. If the
// prompt declines, the word is raised. If the login is refused, that refusal is raised. A code-3
// reply carrying the same word never reaches the prompt.
TEST_F(PasswordFormModelTest, SettingOffersTheLoginWhenTheServerWantsThePasswordAgain) {
    const std::string word = Local("请先输入密码重新登录");
    struct Case {
        const char* what;
        std::vector<std::string> replies;
        std::optional<std::string> password; // what the prompt returns
        std::string raised;
        std::vector<std::string> actions; // the requests, in order
    };
    const std::vector<Case> cases = {
        {"login given",
         {"4 " + word, "0 555", "0"},
         "secret",
         "<nothing raised>",
         {"SET_PWD_QUESTION", "AUTHENTICATE", "SET_PWD_QUESTION"}},
        {"login declined", {"4 " + word}, std::nullopt, word, {"SET_PWD_QUESTION"}},
        {"wrong password",
         {"4 " + word, "1 " + Local("用户名或密码错误")},
         "bad",
         Local("用户名或密码错误"),
         {"SET_PWD_QUESTION", "AUTHENTICATE"}},
        {"another refusal", {"3 " + word}, "unused", word, {"SET_PWD_QUESTION"}},
    };
    for (const auto& c : cases) {
        // Each case logs in afresh as 77, since an earlier case may have replaced the access
        // number.
        LogIn("77");
        const size_t before = RequestCount();
        std::vector<std::string> asked;
        model.SetPasswordPrompt([&](const std::string& why) {
            asked.push_back(why);
            return c.password;
        });
        for (const auto& reply : c.replies)
            Answer(reply);
        // Raised yields "<nothing raised>" when no exception escapes, as the successful case
        // expects.
        EXPECT_EQ(Raised([&] { model.SetQuestions(Asked("a")); }), c.raised) << c.what;
        const auto requests = server.Requests();
        std::vector<std::string> actions;
        for (size_t i = before; i < requests.size(); ++i) {
            const std::string body = LoopbackServer::BodyOf(requests[i]);
            // The value of ActionName is extracted: 11 is the length of "ActionName=", and the
            // value ends at the next '&' or at the end of the body.
            const size_t at = body.find("ActionName=") + 11;
            actions.push_back(body.substr(at, body.find('&', at) - at));
        }
        EXPECT_EQ(actions, c.actions) << c.what;
        // The prompt runs once when the first reply's code is 4 and never otherwise.
        EXPECT_EQ(asked.size(), c.replies.front()[0] == '4' ? 1u : 0u) << c.what;
        // Only the successful re-login case sends three requests, and the retried setting must
        // carry the new number 555.
        if (c.actions.size() == 3) {
            EXPECT_EQ(asked.front(), word);
            EXPECT_NE(
                LoopbackServer::BodyOf(requests[before + 1]).find("username=user&passwd=secret"),
                std::string::npos);
            EXPECT_EQ(LastBody().substr(0, 13), "AccessID=555&");
        }
    }
}
