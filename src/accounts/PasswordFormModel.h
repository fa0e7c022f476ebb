#pragma once

#include "accounts/RecoveryQuestionsStore.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorel {

class CredentialStore;
class NetClass;
class ObjectDBMSClass;

// Which field a dialog focuses after a refused confirmation.
enum class PasswordOutcome {
    Accepted,             // the server accepted; close with OK
    StayFocusPassword,    // the two copies of the new password differ
    StayFocusFirstAnswer, // no question answered
};

struct PasswordQuestion {
    std::string Question; // the combo box's text, chosen or typed
    std::string Answer;
};

// The decisions of the password change and password questions dialogs.
// Boxes go through the message helpers; a refusal of the server raises its
// message. After a new password was accepted, a remembered password of that
// user is replaced so that the next remembered login works. The question
// texts (never the answers) that the server accepted are kept per user, so
// that a recovery on this machine can offer them again.
class PasswordFormModel {
public:
    static constexpr size_t kQuestionCount = 3;
    using Questions = std::array<PasswordQuestion, kQuestionCount>;

    // dbms and store may be null: nothing remembered is then touched.
    PasswordFormModel(NetClass& net, ObjectDBMSClass* dbms, CredentialStore* store);

    // The question list of the three combo boxes; the first item invites the
    // user to type an own question.
    static const std::array<std::string, 13>& QuestionList();

    PasswordOutcome ChangePassword(std::string_view oldPassword, std::string_view newPassword,
                                   std::string_view confirm);
    // Asks the logged-in user for his password again, telling him why; none
    // when he declined.
    using PasswordPrompt = std::function<std::optional<std::string>(const std::string& why)>;
    void SetPasswordPrompt(PasswordPrompt prompt) { passwordPrompt_ = std::move(prompt); }
    // The logged-in user's name.
    const std::string& UserName() const;

    // When the server wants a fresh password login first, the prompt offers
    // it; after the login the questions are sent once more.
    PasswordOutcome SetQuestions(const Questions& questions);
    PasswordOutcome Recover(const Questions& questions, std::string_view userName,
                            std::string_view newPassword, std::string_view confirm);
    // The question texts last set or answered here for userName; none
    // without a database or a kept row.
    std::optional<RecoveryQuestionsStore::Texts>
    RememberedQuestions(std::string_view userName) const;

private:
    bool Differ(std::string_view newPassword, std::string_view confirm) const;
    void UpdateRemembered(std::string_view userName, std::string_view password) const;
    void RememberQuestions(std::string_view userName, const Questions& questions) const;

    NetClass& net_;
    ObjectDBMSClass* dbms_;
    CredentialStore* store_;
    PasswordPrompt passwordPrompt_;
};

} // namespace vorel
