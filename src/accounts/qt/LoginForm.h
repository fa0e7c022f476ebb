#pragma once

#include "accounts/LoginModel.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vorel {

class PwdQAForm;

// The login and registration dialog. OK after the server accepted, Cancel
// otherwise; Mode tells the caller whether a new user registered.
// "忘记密码?" recovers the typed name's password and logs in with the new
// one.
class LoginForm : public QDialog {
    Q_OBJECT
public:
    LoginForm(NetClass& net, ObjectDBMSClass& dbms, CredentialStore* store,
              QWidget* owner = nullptr);

    LoginMode Mode() const;
    void SetMode(LoginMode mode);
    // What LoginButton does: checks, sends, remembers, closes when accepted.
    // A refusal of the server raises its message and the dialog stays open.
    void ConfirmLogin();
    // "忘记密码?": the recovery dialog for the name typed; after a recovery
    // the login goes on with the new password.
    void ForgotPassword();
    // A recovery in this dialog succeeded (the login then used its password).
    bool Recovered() const { return recovered_; }
    // Shows the recovery dialog modally; true on OK. Tests drive it directly.
    using RecoveryRunner = std::function<bool(PwdQAForm&)>;
    void SetRecoveryRunner(RecoveryRunner runner) { runRecovery_ = std::move(runner); }

    QComboBox* UserNameCombo() const { return userNameCombo_; }
    QLineEdit* PasswordEdit() const { return passwordEdit_; }
    QLineEdit* ConfirmEdit() const { return confirmEdit_; }
    QLabel* ConfirmLabel() const { return confirmLabel_; }
    QCheckBox* SaveNameCheck() const { return saveNameCheck_; }
    QCheckBox* SavePasswordCheck() const { return savePasswordCheck_; }
    QPushButton* LoginButton() const { return loginButton_; }
    QPushButton* ForgotButton() const { return forgotButton_; }
    QRadioButton* ModeButton(LoginMode mode) const;

private:
    void BuildControls();
    void LoadSavedUsers();
    void UserChosen(int index);
    void ModeChanged();

    NetClass& net_;
    ObjectDBMSClass& dbms_;
    CredentialStore* store_;
    LoginModel model_;
    RecoveryRunner runRecovery_;
    bool recovered_ = false;
    QButtonGroup* modeGroup_ = nullptr;
    QComboBox* userNameCombo_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QLabel* confirmLabel_ = nullptr;
    QLineEdit* confirmEdit_ = nullptr;
    QCheckBox* saveNameCheck_ = nullptr;
    QCheckBox* savePasswordCheck_ = nullptr;
    QPushButton* loginButton_ = nullptr;
    QPushButton* forgotButton_ = nullptr;
};

} // namespace vorel
