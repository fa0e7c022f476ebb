/*
 * Implements the message helpers with modal Qt dialogs parented to the active window. Plain
 * messages use the program's MessageForm, while errors, information and confirmations share one
 * QMessageBox helper that shows its text as plain text.
 */
#include "shell/qt/QtMessageHelpers.h"

#include "foundation/qt/QtText.h"
#include "shell/qt/MessageForm.h"

#include <QApplication>
#include <QMessageBox>

namespace vorel {

namespace {

QMessageBox::StandardButton Box(QMessageBox::Icon icon, const char* title, std::string_view text,
                                QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, QString::fromUtf8(title), QtText::ToQString(text), buttons,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    // exec returns the clicked standard button as an int, which is cast back here. Confirm is true
    // only for Ok, so Cancel or closing the box gives false.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

void QtMessageHelpers::ShowMessage(std::string_view text) {
    MessageForm form(QtText::ToQString(text), QApplication::activeWindow());
    form.exec();
}

void QtMessageHelpers::ShowError(std::string_view text) {
    Box(QMessageBox::Critical, "错误", text, QMessageBox::Ok);
}

void QtMessageHelpers::ShowInfo(std::string_view text) {
    Box(QMessageBox::Information, "信息", text, QMessageBox::Ok);
}

bool QtMessageHelpers::Confirm(std::string_view text) {
    return Box(QMessageBox::Question, "询问", text, QMessageBox::Ok | QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

} // namespace vorel
