// "忘记密码?" in the login dialog against a scripted loopback server: the
// recovery for the typed name with the questions kept on this machine, and
// the login with the new password that follows it.
#include "AccountsTestSupport.h"
#include "accounts/PasswordFormModel.h"
#include "accounts/RecoveryQuestionsStore.h"
#include "accounts/qt/LoginForm.h"
#include "accounts/qt/PwdQAForm.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/QtText.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

namespace {

const QString kInvitation = QStringLiteral("***自定义密码提示问题***");

QString ListQuestion(size_t index) {
    return QtText::ToQString(PasswordFormModel::QuestionList().at(index));
}

class PasswordRecovery : public ::testing::Test, public AccountsFixture {
public:
    // "user" sets a typed question and one of the list, the third left.
    void SetQuestionsAsUser() {
        LogIn("77");
        PwdQAForm setting(net, &dbms, &store);
        setting.Question(0)->setEditText(QStringLiteral("Cat name?"));
        setting.Answer(0)->setText(QStringLiteral("tiger-answer"));
        setting.Question(1)->setCurrentIndex(3);
        setting.Answer(1)->setText(QStringLiteral("teacher-answer"));
        Answer("0");
        setting.ChangeButton()->click();
        ASSERT_EQ(setting.result(), QDialog::Accepted);
        net.ForgetLogin();
    }
    std::vector<QString> Shown(const PwdQAForm& form) const {
        return {form.Question(0)->currentText(), form.Question(1)->currentText(),
                form.Question(2)->currentText()};
    }
};

TEST_F(PasswordRecovery, ForgotPasswordRecoversTheTypedNameAndLogsInWithTheNewPassword) {
    SetQuestionsAsUser();
    // Only the texts are kept, never the answers.
    EXPECT_TRUE(FileContains("Cat name?"));
    EXPECT_FALSE(FileContains("tiger-answer"));
    EXPECT_FALSE(FileContains("teacher-answer"));

    LoginForm form(net, dbms, &store);
    EXPECT_EQ(form.ForgotButton()->text(), QStringLiteral("忘记密码?"));
    form.UserNameCombo()->setEditText(QStringLiteral("user"));
    int dialogs = 0;
    std::vector<QString> preselected;
    QString nameShown;
    form.SetRecoveryRunner([&](PwdQAForm& recovery) {
        ++dialogs;
        EXPECT_TRUE(recovery.Recovering());
        nameShown = recovery.RecoverName()->text();
        preselected = Shown(recovery);
        EXPECT_TRUE(recovery.Answer(0)->text().isEmpty());
        recovery.Answer(0)->setText(QStringLiteral("tiger-answer"));
        recovery.Answer(1)->setText(QStringLiteral("teacher-answer"));
        recovery.RecoverNewPassword()->setText(QStringLiteral("new-pw"));
        recovery.RecoverConfirm()->setText(QStringLiteral("new-pw"));
        recovery.ChangeButton()->click();
        return recovery.result() == QDialog::Accepted;
    });
    const size_t before = RequestCount();
    Answer("0");
    Answer("0 88");
    form.ForgotButton()->click();

    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(nameShown, QStringLiteral("user"));
    EXPECT_EQ(preselected,
              (std::vector<QString>{QStringLiteral("Cat name?"), ListQuestion(3), kInvitation}));
    // The recovery, then the login with the new password; no box between.
    ASSERT_EQ(RequestCount(), before + 2);
    const std::string recover = LoopbackServer::BodyOf(server.Requests()[before]);
    EXPECT_NE(recover.find("ActionName=RECOVER_PWD"), std::string::npos);
    EXPECT_NE(recover.find("Quest1=Cat+name%3F"), std::string::npos) << recover;
    EXPECT_NE(recover.find("UserName=user&NewPwd=new-pw"), std::string::npos) << recover;
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(net.AccessID(), "88");
    EXPECT_EQ(net.UserName(), "user");
    EXPECT_EQ(form.PasswordEdit()->text(), QStringLiteral("new-pw"));
    EXPECT_TRUE(form.Recovered());
    EXPECT_TRUE(boxes.boxes.empty());
}

// A name with nothing kept leaves the list's invitation; a refusal keeps the
// recovery open, and giving up there leaves the login dialog as it was.
TEST_F(PasswordRecovery, AnUnknownNameAndARefusedRecoveryLogNobodyIn) {
    SetQuestionsAsUser();
    LoginForm form(net, dbms, &store);
    form.UserNameCombo()->setEditText(QStringLiteral("bob"));
    std::vector<QString> preselected;
    std::string refusal;
    form.SetRecoveryRunner([&](PwdQAForm& recovery) {
        preselected = Shown(recovery);
        // The learner corrects the name: the questions kept for it show.
        recovery.RecoverName()->setText(QStringLiteral("user"));
        Q_EMIT recovery.RecoverName()->editingFinished();
        EXPECT_EQ(recovery.Question(0)->currentText(), QStringLiteral("Cat name?"));
        recovery.Answer(0)->setText(QStringLiteral("wrong"));
        recovery.RecoverNewPassword()->setText(QStringLiteral("x"));
        recovery.RecoverConfirm()->setText(QStringLiteral("x"));
        Answer("1 WrongAnswers");
        refusal = Raised([&] { recovery.ChangeButton()->click(); });
        EXPECT_NE(recovery.result(), QDialog::Accepted);
        return false;
    });
    const size_t before = RequestCount();
    form.ForgotButton()->click();
    EXPECT_EQ(preselected, (std::vector<QString>{kInvitation, kInvitation, kInvitation}));
    EXPECT_EQ(refusal, "WrongAnswers");
    EXPECT_EQ(RequestCount(), before + 1);
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.Recovered());
    EXPECT_EQ(net.AccessID(), "");
    EXPECT_EQ(form.UserNameCombo()->currentText(), QStringLiteral("bob"));
}

TEST_F(PasswordRecovery, TheButtonShowsOnlyForLoggingIn) {
    LoginForm form(net, dbms, &store);
    form.show();
    EXPECT_TRUE(form.ForgotButton()->isVisible());
    EXPECT_FALSE(form.ForgotButton()->isDefault());
    form.SetMode(LoginMode::Register);
    EXPECT_FALSE(form.ForgotButton()->isVisible());
    form.SetMode(LoginMode::LogIn);
    EXPECT_TRUE(form.ForgotButton()->isVisible());
}

// Each user keeps his own row across restarts; a new setting replaces it,
// and the oldest users go when the table is full.
TEST_F(PasswordRecovery, TheStoreKeepsOneRowPerUserAcrossRestarts) {
    const RecoveryQuestionsStore::Texts ann{"a1", "a2", "a3"};
    const RecoveryQuestionsStore::Texts bob{"b1", "", ""};
    {
        RecoveryQuestionsStore questions(dbms);
        EXPECT_EQ(questions.Load("ann"), std::nullopt);
        questions.Save("ann", {"old", "old", "old"});
        questions.Save("bob", bob);
        questions.Save("ann", ann);
    }
    ObjectDBMSClass again;
    again.Connection().SetDatabaseName(path);
    RecoveryQuestionsStore questions(again);
    EXPECT_EQ(questions.Load("ann"), ann);
    EXPECT_EQ(questions.Load("bob"), bob);
    EXPECT_EQ(questions.Load("carl"), std::nullopt);
    for (size_t i = 0; i < RecoveryQuestionsStore::kMaxUsers; ++i)
        questions.Save(std::to_string(i), ann);
    EXPECT_EQ(questions.Load("bob"), std::nullopt);
    EXPECT_EQ(questions.Load("0"), ann);
}

} // namespace
