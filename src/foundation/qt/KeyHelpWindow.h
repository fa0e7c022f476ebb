#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace vorel {

// A small window with a view's key help. It is not modal and stays open
// until it is closed, so the keys can be tried while it shows.
class KeyHelpWindow : public QDialog {
    Q_OBJECT
public:
    KeyHelpWindow(const QString& text, QWidget* owner);

    // Shows the help of owner: its open help window comes to the front with
    // text, or a new one opens beside the pointer. Owned by owner.
    static KeyHelpWindow* ShowFor(QWidget* owner, const QString& text);

    QLabel* TextLabel() const { return text_; }
    QPushButton* CloseButton() const { return close_; }

private:
    QLabel* text_ = nullptr;
    QPushButton* close_ = nullptr;
};

} // namespace vorel
