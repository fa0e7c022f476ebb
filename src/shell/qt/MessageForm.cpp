/*
 * Builds the program's plain message dialog, whose label, vertical layout and button box are its
 * own members. Accepting the button box closes the dialog through accept.
 */
#include "shell/qt/MessageForm.h"

#include "shell/qt/VorelApplication.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>

namespace vorel {

MessageForm::MessageForm(const QString& text, QWidget* parent) : QDialog(parent) {
    setWindowTitle(VorelApplication::Title());
    label_.setTextFormat(Qt::PlainText);
    label_.setText(text);
    label_.setWordWrap(true);
    layout_.addWidget(&label_);
    QPushButton* ok = buttons_.addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(&buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout_.addWidget(&buttons_);
    // adjustSize runs first so that rect() holds the final size. Subtracting its centre from the
    // centre of the primary screen's usable area then centres the dialog.
    adjustSize();
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace vorel
