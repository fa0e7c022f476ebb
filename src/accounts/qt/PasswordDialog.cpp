/*
 * Base of the dialogs that drive a PasswordFormModel. The constructor sets the title and builds
 * the model; a subclass builds its fields and then calls Arrange. Arrange adds the default "更改"
 * button, wired to the subclass's ConfirmChange, and a cancel button.
 */
#include "accounts/qt/PasswordDialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorel {

PasswordDialog::PasswordDialog(const QString& title, NetClass& net, ObjectDBMSClass* dbms,
                               CredentialStore* store, QWidget* owner)
    : QDialog(owner), model_(net, dbms, store) {
    setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" - ") + title);
}

// Installs a layout on this dialog, so it is called once, after the fields exist; changeButton_ is
// null until then.
QVBoxLayout* PasswordDialog::Arrange(QWidget* fields) {
    changeButton_ = new QPushButton(QStringLiteral("更改"), this);
    // Default so Enter runs ConfirmChange.
    changeButton_->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), this);
    connect(changeButton_, &QPushButton::clicked, this, &PasswordDialog::ConfirmChange);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(changeButton_);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fields);
    layout->addStretch();
    layout->addLayout(buttons);
    return layout;
}

} // namespace vorel
