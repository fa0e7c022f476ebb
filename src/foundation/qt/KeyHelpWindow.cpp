/*
 * Builds a non-modal tool dialog with selectable help text and a default close button; ShowFor
 * reuses the existing dialog for an owner.
 */
#include "foundation/qt/KeyHelpWindow.h"

#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorel {

KeyHelpWindow::KeyHelpWindow(const QString& text, QWidget* owner) : QDialog(owner, Qt::Tool) {
    setWindowTitle(QStringLiteral("键盘操作帮助"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(text, this);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    close_ = new QPushButton(QStringLiteral("关闭"), this);
    close_->setDefault(true);
    layout->addWidget(text_);
    layout->addWidget(close_, 0, Qt::AlignRight);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
}

KeyHelpWindow* KeyHelpWindow::ShowFor(QWidget* owner, const QString& text) {
    // Only direct children are searched, so repeated ShowFor calls find the same window and only
    // replace its text.
    auto* window = owner->findChild<KeyHelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (window) {
        window->TextLabel()->setText(text);
    } else {
        window = new KeyHelpWindow(text, owner);
        // Sized before it is moved, so it opens at its laid-out size just to the right of the
        // pointer.
        window->adjustSize();
        window->move(QCursor::pos() + QPoint(5, 0));
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace vorel
