#include "accounts/qt/ChgPwdForm.h"

#include "accounts/qt/PasswordLineEdit.h"
#include "foundation/qt/QtText.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorel {

ChgPwdForm::ChgPwdForm(NetClass& net, ObjectDBMSClass* dbms, CredentialStore* store, QWidget* owner)
    : QDialog(owner), model_(net, dbms, store) {
    setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" - 更改用户密码"));
    auto* fields = new QGroupBox(this);
    auto* grid = new QGridLayout(fields);
    oldPasswordEdit_ = new PasswordLineEdit(fields);
    passwordEdit_ = new PasswordLineEdit(fields);
    confirmEdit_ = new PasswordLineEdit(fields);
    oldPasswordEdit_->setMinimumWidth(200);
    grid->addWidget(new QLabel(QStringLiteral("旧密码"), fields), 0, 0);
    grid->addWidget(oldPasswordEdit_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("新密码"), fields), 1, 0);
    grid->addWidget(passwordEdit_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("确认密码"), fields), 2, 0);
    grid->addWidget(confirmEdit_, 2, 1);

    changeButton_ = new QPushButton(QStringLiteral("更改"), this);
    changeButton_->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), this);
    connect(changeButton_, &QPushButton::clicked, this, &ChgPwdForm::ConfirmChange);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(changeButton_);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addSpacing(16);
    layout->addWidget(fields);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(400, 270);
}

void ChgPwdForm::ConfirmChange() {
    const PasswordOutcome outcome = model_.ChangePassword(
        QtText::FromQString(oldPasswordEdit_->text()), QtText::FromQString(passwordEdit_->text()),
        QtText::FromQString(confirmEdit_->text()));
    if (outcome == PasswordOutcome::Accepted)
        accept();
    else
        passwordEdit_->setFocus();
}

} // namespace vorel
