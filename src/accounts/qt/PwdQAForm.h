#pragma once

#include "accounts/qt/PasswordDialog.h"

#include <array>
#include <optional>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace vorel {

// The password questions dialog: setting the three questions of a logged-in
// user, or, after SetRecoveryMode, recovering a forgotten password with them.
class PwdQAForm : public PasswordDialog {
    Q_OBJECT
public:
    PwdQAForm(NetClass& net, ObjectDBMSClass* dbms, CredentialStore* store,
              QWidget* owner = nullptr);

    // Turns the freshly created dialog into the recovery dialog.
    void SetRecoveryMode();
    // Recovery for name: the questions last set or answered here for it are
    // chosen (also whenever the name field is left with another name).
    void SetRecoveryName(const QString& name);
    void ShowRememberedQuestions();
    // For the questions right after registering: nothing is changed yet, so
    // the button confirms.
    void SetFirstTime();
    bool Recovering() const { return recovering_; }
    void ConfirmChange() override;

    QComboBox* Question(size_t index) const { return questions_.at(index); }
    QLineEdit* Answer(size_t index) const { return answers_.at(index); }
    QLineEdit* RecoverName() const { return recoverName_; }
    QLineEdit* RecoverNewPassword() const { return recoverNewPassword_; }
    QLineEdit* RecoverConfirm() const { return recoverConfirm_; }
    QLabel* TopLabel() const { return topLabel_; }

private:
    void BuildFields(QGroupBox* box);
    // Offers the login again when the server wants the password first.
    std::optional<std::string> AskPassword(const std::string& why);
    PasswordFormModel::Questions Entered() const;

    bool recovering_ = false;
    QLabel* topLabel_ = nullptr;
    std::array<QComboBox*, PasswordFormModel::kQuestionCount> questions_{};
    std::array<QLineEdit*, PasswordFormModel::kQuestionCount> answers_{};
    QWidget* recoverFields_ = nullptr;
    QLineEdit* recoverName_ = nullptr;
    QLineEdit* recoverNewPassword_ = nullptr;
    QLineEdit* recoverConfirm_ = nullptr;
};

} // namespace vorel
