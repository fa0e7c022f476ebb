#pragma once

#include "accounts/qt/PasswordDialog.h"

class QLineEdit;

namespace vorel {

// The password change dialog of a logged-in user.
class ChgPwdForm : public PasswordDialog {
    Q_OBJECT
public:
    // dbms and store may be null: a remembered password is then left alone.
    ChgPwdForm(NetClass& net, ObjectDBMSClass* dbms, CredentialStore* store,
               QWidget* owner = nullptr);

    void ConfirmChange() override;

    QLineEdit* OldPasswordEdit() const { return oldPasswordEdit_; }
    QLineEdit* PasswordEdit() const { return passwordEdit_; }
    QLineEdit* ConfirmEdit() const { return confirmEdit_; }

private:
    QLineEdit* oldPasswordEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QLineEdit* confirmEdit_ = nullptr;
};

} // namespace vorel
