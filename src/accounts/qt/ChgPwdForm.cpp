/*
 * Lays out the old, new and confirm password edits above the shared PasswordDialog buttons. On
 * "更改" it passes the three texts to the form model and closes only when the model accepts.
 */
#include "accounts/qt/ChgPwdForm.h"

#include "accounts/qt/PasswordLineEdit.h"
#include "foundation/qt/QtText.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace vorel {

ChgPwdForm::ChgPwdForm(NetClass& net, ObjectDBMSClass* dbms, CredentialStore* store, QWidget* owner)
    : PasswordDialog(QStringLiteral("更改用户密码"), net, dbms, store, owner) {
    auto* fields = new QGroupBox(this);
    auto* grid = new QGridLayout(fields);
    oldPasswordEdit_ = new PasswordLineEdit(fields);
    passwordEdit_ = new PasswordLineEdit(fields);
    confirmEdit_ = new PasswordLineEdit(fields);
    oldPasswordEdit_->setMinimumWidth(200);
    const QString captions[] = {QStringLiteral("旧密码"), QStringLiteral("新密码"),
                                QStringLiteral("确认密码")};
    // Same order as captions, so row i pairs caption i with edit i.
    QLineEdit* const edits[] = {oldPasswordEdit_, passwordEdit_, confirmEdit_};
    for (int row = 0; row < 3; ++row) {
        // The label's buddy is what a screen reader announces for the edit.
        auto* label = new QLabel(captions[row], fields);
        label->setBuddy(edits[row]);
        grid->addWidget(label, row, 0);
        grid->addWidget(edits[row], row, 1);
    }

    // Arrange puts the buttons under the fields; inserting at index 0 adds 16 pixels above the
    // fields.
    Arrange(fields)->insertSpacing(0, 16);
    resize(400, 270);
}

void ChgPwdForm::ConfirmChange() {
    // Only Accepted closes the dialog; any other outcome keeps it open with the new password edit
    // focused for retyping.
    const PasswordOutcome outcome = Model().ChangePassword(
        QtText::FromQString(oldPasswordEdit_->text()), QtText::FromQString(passwordEdit_->text()),
        QtText::FromQString(confirmEdit_->text()));
    if (outcome == PasswordOutcome::Accepted)
        accept();
    else
        passwordEdit_->setFocus();
}

} // namespace vorel
