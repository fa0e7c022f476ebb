/*
 * Tests the login dialog model against the fixture's scripted server, database and keyring store.
 * It covers name trimming, the checks made before any request, the exact form body sent, how a
 * refusal is raised, and how saved users and remembered passwords change after each accepted
 * login. Each login builds a fresh LoginModel from the fixture's net, dbms and store, after Answer
 * has queued the server's reply. Message boxes collect in boxes.boxes across calls, so tests clear
 * it between cases and compare its size.
 */
#include "accounts/LoginModel.h"
#include "AccountsTestSupport.h"
#include "foundation/TextCodec.h"

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

namespace {

// The members used below without a declaration here (net, dbms, store, boxes, server, Answer,
// RequestCount, LastBody, SaveUsers, SavedUsers, FileContains, Raised, Local) come from
// AccountsFixture.
class LoginModelTest : public ::testing::Test, public AccountsFixture {
protected:
    // The password is "pw-" followed by the name, so a test can search the file and the keyring
    // for a string such as "pw-ann" to see where that password went; Mode keeps its default.
    LoginEntry Entry(const std::string& name, bool saveName = true, bool savePassword = false) {
        LoginEntry entry;
        entry.UserName = name;
        entry.Password = "pw-" + name;
        entry.SaveName = saveName;
        entry.SavePassword = savePassword;
        return entry;
    }
    // Logs in through a fresh dialog model, as every dialog opening does.
    LoginOutcome LogIn(const LoginEntry& entry, const std::string& reply = "0 77") {
        // The reply is queued before the model exists. In the default "0 77", code 0 is an
        // acceptance and 77 the access number a later request carries.
        Answer(reply);
        LoginModel model(net, dbms, &store);
        return model.Confirm(entry);
    }
};

} // namespace

// Spaces, tabs, CR and LF are removed at both ends, but a leading vertical tab is kept, so Trimmed
// does not strip every character that isspace accepts.
TEST_F(LoginModelTest, TrimmedRemovesBlanksAtBothEnds) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"   ", ""},
        {" \t\r\n", ""},
        {" a ", "a"},
        {"\ta b\r\n", "a b"},
        {"name", "name"},
        {"\x0b"
         "a",
         "\x0b"
         "a"},
    };
    // The untrimmed text is streamed into any failure so the failing case can be identified.
    for (const auto& [text, trimmed] : cases)
        EXPECT_EQ(LoginModel::Trimmed(text), trimmed) << text;
}

// Each case checks the outcome, at most one plain message, and then either no request or exactly
// one with the given body. The cases show that the name is trimmed only for the emptiness check ("
// bob" is sent as "+bob"), that spaces are encoded as '+', that Confirm is ignored when logging
// in, that empty passwords are sent, and that confirmation is compared exactly, so "P" and "p "
// both fail against "p".
TEST_F(LoginModelTest, ChecksBeforeSendingAndWhatIsSent) {
    struct Case {
        LoginMode mode;
        std::string name, password, confirm;
        LoginOutcome outcome;
        std::string box;  // the plain message shown, empty for none
        std::string body; // the request sent, empty for none
    };
    const std::vector<Case> cases = {
        {LoginMode::LogIn, "  ", "p", "", LoginOutcome::Stay, "用户名未输入", ""},
        {LoginMode::Register, "\t\r\n ", "p", "p", LoginOutcome::Stay, "用户名未输入", ""},
        {LoginMode::LogIn, " bob", "p w", "", LoginOutcome::Accepted, "",
         "ActionName=AUTHENTICATE&username=+bob&passwd=p+w"},
        {LoginMode::LogIn, "ann", "", "x", LoginOutcome::Accepted, "",
         "ActionName=AUTHENTICATE&username=ann&passwd="},
        {LoginMode::Register, "ann", "p", "P", LoginOutcome::StayFocusPassword,
         "用户密码与确认密码不相符", ""},
        {LoginMode::Register, "ann", "p", "p ", LoginOutcome::StayFocusPassword,
         "用户密码与确认密码不相符", ""},
        {LoginMode::Register, "ann", "", "", LoginOutcome::Accepted, "",
         "ActionName=REGISTER_USER&username=ann&passwd="},
    };
    for (const auto& c : cases) {
        // The recorder keeps boxes from earlier cases, so it is emptied before each one.
        boxes.boxes.clear();
        // Requests accumulate on the server across cases, so only the growth from this count is
        // checked.
        const size_t before = RequestCount();
        LoginEntry entry;
        entry.Mode = c.mode;
        entry.UserName = c.name;
        entry.Password = c.password;
        entry.Confirm = c.confirm;
        EXPECT_EQ(LogIn(entry), c.outcome) << c.name;
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.boxes.empty()) << c.name;
        } else {
            // This is an ASSERT so that indexing boxes[0] below never reads past the end.
            ASSERT_EQ(boxes.boxes.size(), 1u) << c.name;
            EXPECT_EQ(boxes.boxes[0].kind, RecordingMessageHelpers::Kind::Message);
            // The expected text goes through Local because the shown message is in the local
            // encoding.
            EXPECT_EQ(boxes.boxes[0].text, Local(c.box));
        }
        if (c.body.empty()) {
            EXPECT_EQ(RequestCount(), before) << c.name;
        } else {
            ASSERT_EQ(RequestCount(), before + 1) << c.name;
            EXPECT_EQ(LastBody(), c.body);
        }
    }
}

// A reply with code 1 raises the word that follows it. Neither the saved users nor the keyring
// change, even though the entry asked to save both name and password.
TEST_F(LoginModelTest, RefusalRaisesTheServersWordAndSavesNothing) {
    SaveUsers({{"old", "", false}});
    EXPECT_EQ(Raised([&] { LogIn(Entry("new", true, true), "1 NoSuchUser"); }), "NoSuchUser");
    EXPECT_EQ(SavedUsers(), (std::vector<User>{{"old", "", false}}));
    EXPECT_TRUE(store.Entries().empty());
}

// With nothing saved there are no names. Otherwise the names come back in stored order, and
// Choose(i) returns a password only for a user whose remember flag is set.
TEST_F(LoginModelTest, PresetFromTheSavedUsers) {
    {
        LoginModel empty(net, dbms, &store);
        EXPECT_TRUE(empty.UserNames().empty());
    }
    SaveUsers({{"ann", "secret", true}, {"bob", "", false}, {"cy", "", false}});
    LoginModel model(net, dbms, &store);
    EXPECT_EQ(model.UserNames(), (std::vector<std::string>{"ann", "bob", "cy"}));
    const SavedChoice ann = model.Choose(0);
    EXPECT_TRUE(ann.SavePassword);
    EXPECT_EQ(ann.Password, "secret");
    const SavedChoice bob = model.Choose(1);
    EXPECT_FALSE(bob.SavePassword);
    EXPECT_EQ(bob.Password, "");
}

// The steps share state, so each expected list is built from the one before it; each step is a
// fresh dialog with the default accepting reply.
TEST_F(LoginModelTest, SavedUserPositionsAndPasswords) {
    SaveUsers({{"a", "", false}, {"b", "pb", true}});
    struct Step {
        LoginEntry entry;
        std::vector<User> after;
    };
    const std::vector<Step> steps = {
        // a new name goes to the top
        {Entry("c"), {{"c", "", false}, {"a", "", false}, {"b", "pb", true}}},
        // a known one keeps its place; its password and flag are replaced
        {Entry("b", true, false), {{"c", "", false}, {"a", "", false}, {"b", "", false}}},
        {Entry("a", true, true), {{"c", "", false}, {"a", "pw-a", true}, {"b", "", false}}},
        // not saving the name removes that user only
        {Entry("a", false, true), {{"c", "", false}, {"b", "", false}}},
        // a name never saved and not to be saved changes nothing
        {Entry("d", false, false), {{"c", "", false}, {"b", "", false}}},
        // names are compared exactly
        {Entry("C"), {{"C", "", false}, {"c", "", false}, {"b", "", false}}},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(LogIn(step.entry), LoginOutcome::Accepted);
        EXPECT_EQ(SavedUsers(), step.after) << step.entry.UserName;
    }
    // The removed user's password left the keyring; none reached the file.
    EXPECT_EQ(store.Entries().count("a"), 0u);
    // The settings file never held the password; it went only to the keyring, from which the
    // user's removal also took it.
    EXPECT_FALSE(FileContains("pw-a"));
}

// The password is stored in the keyring under the user name, and a later model reads it back
// through Choose.
TEST_F(LoginModelTest, RememberedPasswordGoesToTheKeyringOnly) {
    LogIn(Entry("ann", true, true));
    EXPECT_EQ(store.Load("ann"), "pw-ann");
    EXPECT_FALSE(FileContains("pw-ann"));
    LoginModel next(net, dbms, &store);
    EXPECT_EQ(next.Choose(0).Password, "pw-ann");
}

TEST_F(LoginModelTest, WithoutAKeyringNoPasswordIsKept) {
    // Availability is switched off before the model is built so that the model reports
    // CanRememberPasswords as false. The name is then saved with an empty password and a false
    // flag, even though saving the password was asked for.
    store.SetAvailable(false);
    LoginModel model(net, dbms, &store);
    EXPECT_FALSE(model.CanRememberPasswords());
    Answer("0 1");
    EXPECT_EQ(model.Confirm(Entry("ann", true, true)), LoginOutcome::Accepted);
    EXPECT_EQ(SavedUsers(), (std::vector<User>{{"ann", "", false}}));
    EXPECT_FALSE(FileContains("pw-ann"));
}

TEST_F(LoginModelTest, SaveFailureIsShownAndTheLoginStillCloses) {
    LoginModel model(net, dbms, &store);
    // The database is deactivated only after the model has loaded its users, so just the save
    // fails. The login still counts as accepted and logged in, and the one error box must not
    // reveal the password.
    dbms.SetActive(false);
    Answer("0 5");
    EXPECT_EQ(model.Confirm(Entry("ann", true, true)), LoginOutcome::Accepted);
    EXPECT_TRUE(net.IsLoggedIn());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, RecordingMessageHelpers::Kind::Error);
    EXPECT_EQ(boxes.boxes[0].text.find("pw-ann"), std::string::npos);
}

// A reply of "0" with no access number still closes the dialog and records the new name, but it
// clears the previous user's access number. Because of that, the following CHECK_RIGHTS request
// sends an empty AccessID.
TEST_F(LoginModelTest, ReplyWithoutAccessNumberClosesButLogsNobodyIn) {
    EXPECT_EQ(LogIn(Entry("first"), "0 123"), LoginOutcome::Accepted);
    EXPECT_TRUE(net.IsLoggedIn());
    EXPECT_EQ(LogIn(Entry("second"), "0"), LoginOutcome::Accepted);
    EXPECT_EQ(net.UserName(), "second");
    EXPECT_FALSE(net.IsLoggedIn()); // the first user's number is gone
    // The next request carries no number of the previous user.
    Answer("0 1");
    net.CheckRights("3");
    EXPECT_EQ(LastBody(), "AccessID=&ActionName=CHECK_RIGHTS&FileID=3");
}
