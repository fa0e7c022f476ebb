/*
 * Tests LoginSequence::Run, which drives the callbacks in a LoginSteps set. Each callback appends
 * its name to done so the order of the steps can be compared. The dialog callback either returns
 * std::nullopt for a cancel or authenticates "neu" through net before returning its mode.
 * boxes.confirmAnswers scripts the yes/no questions that Run asks when the catalog is modified.
 */
#include "accounts/LoginSequence.h"
#include "AccountsTestSupport.h"
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

namespace {

class LoginSequenceTest : public ::testing::Test, public AccountsFixture {
protected:
    std::vector<std::string> done;
    bool modified = false;
    bool failDownload = false;
    // This is the value ShowLoginDialog returns; std::nullopt stands for a cancelled dialog.
    std::optional<LoginMode> dialog = LoginMode::LogIn;

    LoginSteps Steps() {
        LoginSteps steps;
        steps.CatalogModified = [this] { return modified; };
        steps.SaveCatalog = [this] { done.push_back("save"); };
        steps.ShowLoginDialog = [this] {
            done.push_back("dialog");
            if (dialog) {
                // The reply is queued and the login made inside the dialog step, so every later
                // step sees "neu" as the logged-in user.
                Answer("0 9");
                net.Authenticate("neu", "pw");
            }
            return dialog;
        };
        steps.ShowQuestionsDialog = [this] { done.push_back("questions"); };
        steps.ShowUser = [this](const std::string& name) { done.push_back("user " + name); };
        steps.ReplaceCatalog = [this] {
            done.push_back("catalog");
            if (failDownload)
                throw Exception("NoCatalog");
        };
        return steps;
    }
};

} // namespace

// The cases show how the answers are read. A first "yes" saves before the dialog. "No" then "yes"
// continues without saving. "No" twice makes Run return false with no step run. Register mode adds
// the questions step right after the dialog, and a cancel stops everything after the dialog.
TEST_F(LoginSequenceTest, StepsInOrder) {
    struct Case {
        std::string name;
        std::optional<LoginMode> dialog;
        bool modified;
        std::deque<bool> answers;
        bool result;
        std::vector<std::string> done;
    };
    const std::vector<Case> cases = {
        {"cancelled", std::nullopt, false, {}, false, {"dialog"}},
        {"login", LoginMode::LogIn, false, {}, true, {"dialog", "user neu", "catalog"}},
        {"register",
         LoginMode::Register,
         false,
         {},
         true,
         {"dialog", "questions", "user neu", "catalog"}},
        {"modified, saved first",
         LoginMode::LogIn,
         true,
         {true},
         true,
         {"save", "dialog", "user neu", "catalog"}},
        {"modified, dropped",
         LoginMode::LogIn,
         true,
         {false, true},
         true,
         {"dialog", "user neu", "catalog"}},
        {"modified, kept", LoginMode::LogIn, true, {false, false}, false, {}},
    };
    for (const auto& c : cases) {
        done.clear();
        boxes.boxes.clear();
        dialog = c.dialog;
        modified = c.modified;
        // The deque hands out one answer per confirmation box, in order.
        boxes.confirmAnswers = c.answers;
        EXPECT_EQ(LoginSequence::Run(net, Steps()), c.result) << c.name;
        EXPECT_EQ(done, c.done) << c.name;
        // Each scripted answer must have been used by exactly one box.
        EXPECT_EQ(boxes.boxes.size(), c.answers.size()) << c.name;
    }
}

// The exception from ReplaceCatalog passes out of Run, and the new user has already been shown by
// then.
TEST_F(LoginSequenceTest, FailedDownloadStillShowsTheNewUser) {
    failDownload = true;
    EXPECT_EQ(Raised([&] { LoginSequence::Run(net, Steps()); }), "NoCatalog");
    EXPECT_EQ(done, (std::vector<std::string>{"dialog", "user neu", "catalog"}));
}
