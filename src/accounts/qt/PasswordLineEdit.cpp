/*
 * Makes a QLineEdit that masks its input, with its mask character set by a style sheet.
 */
#include "accounts/qt/PasswordLineEdit.h"

namespace vorel {

PasswordLineEdit::PasswordLineEdit(QWidget* parent) : QLineEdit(parent) {
    setEchoMode(QLineEdit::Password);
    setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));
}

} // namespace vorel
