#pragma once

#include "accounts/PasswordFormModel.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace vorel {

// The password change dialog of a logged-in user.
class ChgPwdForm : public QDialog {
    Q_OBJECT
public:
    // dbms and store may be null: a remembered password is then left alone.
    ChgPwdForm(NetClass& net, ObjectDBMSClass* dbms, CredentialStore* store,
               QWidget* owner = nullptr);

    // What "更改" does; a refusal of the server raises its message.
    void ConfirmChange();

    QLineEdit* OldPasswordEdit() const { return oldPasswordEdit_; }
    QLineEdit* PasswordEdit() const { return passwordEdit_; }
    QLineEdit* ConfirmEdit() const { return confirmEdit_; }
    QPushButton* ChangeButton() const { return changeButton_; }

private:
    PasswordFormModel model_;
    QLineEdit* oldPasswordEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QLineEdit* confirmEdit_ = nullptr;
    QPushButton* changeButton_ = nullptr;
};

} // namespace vorel
