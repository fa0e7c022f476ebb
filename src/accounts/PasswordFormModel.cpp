/*
 * Carries out the password change, password questions and password recovery dialogs against the
 * network object, then brings local data in line with what the server accepted. ChangePassword and
 * Recover first compare the two new password copies through Differ. SetQuestions requires a first
 * answer and can retry once after a fresh login. After success, UpdateRemembered rewrites a
 * remembered password and RememberQuestions keeps the question texts; both do nothing without a
 * database and show their own failures as errors instead of throwing.
 */
#include "accounts/PasswordFormModel.h"

#include "accounts/UserSaveClass.h"
#include "foundation/Exception.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "net/EPasswordAgain.h"
#include "net/NetClass.h"

namespace vorel {

PasswordFormModel::PasswordFormModel(NetClass& net, ObjectDBMSClass* dbms, CredentialStore* store)
    : net_(net), dbms_(dbms), store_(store) {}

const std::array<std::string, 13>& PasswordFormModel::QuestionList() {
    // Built once on first call; the first entry invites typing an own question and the twelve
    // after it are fixed questions.
    static const std::array<std::string, 13> list = {
        Local("***自定义密码提示问题***"), Local("您的家乡是?"),       Local("您初中的语文老师是?"),
        Local("您最尊重的人是?"),          Local("您最爱吃的菜是?"),   Local("您最爱读的书是?"),
        Local("您最喜欢的一首歌是?"),      Local("您最喜欢的运动是?"), Local("您最喜欢的电影是?"),
        Local("您最喜欢的节日是?"),        Local("您最想去的地方是?"), Local("您最想做的事情是?"),
        Local("您最难忘的事情是?"),
    };
    return list;
}

const std::string& PasswordFormModel::UserName() const {
    return net_.UserName();
}

bool PasswordFormModel::Differ(std::string_view newPassword, std::string_view confirm) const {
    if (newPassword == confirm)
        return false;
    ShowMessage(Local("新密码与确认密码不相符"));
    return true;
}

PasswordOutcome PasswordFormModel::ChangePassword(std::string_view oldPassword,
                                                  std::string_view newPassword,
                                                  std::string_view confirm) {
    // A mismatch shows its message and returns before anything is sent.
    if (Differ(newPassword, confirm))
        return PasswordOutcome::StayFocusPassword;
    net_.ChangePassword(oldPassword, newPassword);
    // Runs only when the server call returned; a refusal thrown from it leaves the remembered
    // password unchanged.
    UpdateRemembered(net_.UserName(), newPassword);
    return PasswordOutcome::Accepted;
}

PasswordOutcome PasswordFormModel::SetQuestions(const Questions& q) {
    // Only the first answer is required; the second and third pairs are sent as they are, even
    // when empty.
    if (q[0].Answer.empty()) {
        ShowMessage(Local("你应当至少填写一个密码问题"));
        return PasswordOutcome::StayFocusFirstAnswer;
    }
    const auto send = [&] {
        net_.SetPasswordQuestions(q[0].Question, q[0].Answer, q[1].Question, q[1].Answer,
                                  q[2].Question, q[2].Answer);
    };
    try {
        send();
    } catch (const EPasswordAgain& refusal) {
        const auto password =
            passwordPrompt_ ? passwordPrompt_(refusal.Message()) : std::optional<std::string>();
        // Without a prompt, or when the user declines, the original refusal is rethrown unchanged.
        if (!password)
            throw;
        // The login uses the current user's name; a refusal from the repeated send below is not
        // caught here.
        net_.Authenticate(std::string(net_.UserName()), *password);
        send();
    }
    RememberQuestions(net_.UserName(), q);
    return PasswordOutcome::Accepted;
}

PasswordOutcome PasswordFormModel::Recover(const Questions& q, std::string_view userName,
                                           std::string_view newPassword, std::string_view confirm) {
    if (Differ(newPassword, confirm))
        return PasswordOutcome::StayFocusPassword;
    net_.RecoverPassword(q[0].Question, q[0].Answer, q[1].Question, q[1].Answer, q[2].Question,
                         q[2].Answer, userName, newPassword);
    UpdateRemembered(userName, newPassword);
    RememberQuestions(userName, q);
    return PasswordOutcome::Accepted;
}

std::optional<RecoveryQuestionsStore::Texts>
PasswordFormModel::RememberedQuestions(std::string_view userName) const {
    if (dbms_ == nullptr || userName.empty())
        return std::nullopt;
    try {
        return RecoveryQuestionsStore(*dbms_).Load(userName);
    } catch (const Exception&) {
        // Only a convenience: the learner picks the questions himself.
        return std::nullopt;
    }
}

void PasswordFormModel::RememberQuestions(std::string_view userName, const Questions& q) const {
    if (dbms_ == nullptr || userName.empty())
        return;
    RecoveryQuestionsStore::Texts texts;
    // Only the question texts are copied; the answers never reach the store.
    for (size_t i = 0; i < kQuestionCount; ++i)
        texts[i] = q[i].Question;
    // The server already took them: a failure here must not look like a
    // refusal.
    try {
        RecoveryQuestionsStore(*dbms_).Save(userName, texts);
    } catch (const Exception& failure) {
        ShowError(failure.Message());
    }
}

void PasswordFormModel::UpdateRemembered(std::string_view userName,
                                         std::string_view password) const {
    if (dbms_ == nullptr)
        return;
    // The server already took the new password: a failure here must not
    // look like a failed change.
    try {
        // The list is loaded from the table on each call rather than held, and is saved back whole
        // with only this password changed.
        UserSaveClass users(store_);
        users.LoadUsers(*dbms_);
        const int32_t index = users.IndexOfUser(userName);
        // Users not in the list, or kept without a remembered password, are left as they are and
        // nothing is written.
        if (index < 0 || !users.GetRemember(index))
            return;
        users.SetPassword(index, password);
        users.SaveUsers(*dbms_);
    } catch (const Exception& failure) {
        ShowError(failure.Message());
    }
}

} // namespace vorel
