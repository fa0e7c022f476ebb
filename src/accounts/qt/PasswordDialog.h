#pragma once

#include "accounts/PasswordFormModel.h"

#include <QDialog>

class QPushButton;
class QVBoxLayout;

namespace vorel {

// The common frame of the password dialogs of a logged-in user: the form
// model and the centred "更改" / "取消" buttons under the fields.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    // What "更改" does; a refusal of the server raises its message.
    virtual void ConfirmChange() = 0;

    QPushButton* ChangeButton() const { return changeButton_; }

protected:
    // dbms and store may be null: a remembered password is then left alone.
    PasswordDialog(const QString& title, NetClass& net, ObjectDBMSClass* dbms,
                   CredentialStore* store, QWidget* owner);

    PasswordFormModel& Model() { return model_; }
    // Lays out fields over the buttons; returns the layout for what goes above.
    QVBoxLayout* Arrange(QWidget* fields);

private:
    PasswordFormModel model_;
    QPushButton* changeButton_ = nullptr;
};

} // namespace vorel
