#pragma once

#include "accounts/LoginModel.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vorel {

// The login and registration dialog. OK after the server accepted, Cancel
// otherwise; Mode tells the caller whether a new user registered.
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

    QComboBox* UserNameCombo() const { return userNameCombo_; }
    QLineEdit* PasswordEdit() const { return passwordEdit_; }
    QLineEdit* ConfirmEdit() const { return confirmEdit_; }
    QLabel* ConfirmLabel() const { return confirmLabel_; }
    QCheckBox* SaveNameCheck() const { return saveNameCheck_; }
    QCheckBox* SavePasswordCheck() const { return savePasswordCheck_; }
    QPushButton* LoginButton() const { return loginButton_; }
    QRadioButton* ModeButton(LoginMode mode) const;

private:
    void BuildControls();
    void LoadSavedUsers();
    void UserChosen(int index);
    void ModeChanged();

    LoginModel model_;
    QButtonGroup* modeGroup_ = nullptr;
    QComboBox* userNameCombo_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QLabel* confirmLabel_ = nullptr;
    QLineEdit* confirmEdit_ = nullptr;
    QCheckBox* saveNameCheck_ = nullptr;
    QCheckBox* savePasswordCheck_ = nullptr;
    QPushButton* loginButton_ = nullptr;
};

} // namespace vorel
