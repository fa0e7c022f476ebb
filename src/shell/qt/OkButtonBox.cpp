/*
 * Makes a button box with one default OK button at least 75 pixels wide, its text fixed to "OK"
 * over Qt's own label; accepting it accepts the given dialog.
 */
#include "shell/qt/OkButtonBox.h"

#include <QDialog>
#include <QPushButton>

namespace vorel {

OkButtonBox::OkButtonBox(QDialog* dialog) : QDialogButtonBox(QDialogButtonBox::Ok, dialog) {
    QPushButton* ok = button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    ok->setMinimumWidth(75);
    connect(this, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
}

} // namespace vorel
