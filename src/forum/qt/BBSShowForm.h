#pragma once

#include "forum/BulletinBrowser.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace vorel {

class NetClass;

// One announcement at a time, starting with the latest when the window is
// shown; "上一条" and "下一条" step through them.
class BBSShowForm : public QDialog {
    Q_OBJECT
public:
    explicit BBSShowForm(NetClass& net, QWidget* parent = nullptr);

    int32_t MsgIndex() const { return browser_.MsgIndex(); }
    // Read-only and frameless: it reads as a label but holds texts of any
    // length whole and scrolls them.
    QPlainTextEdit& BulletinLabel() { return *label_; }
    QPushButton& PreviousButton() { return *previous_; }
    QPushButton& NextButton() { return *next_; }

    // True when an announcement arrived; a failure raises. Called before
    // the window is shown, the show asks no more.
    bool ShowLatest();
    void ShowPrevious();
    void ShowNext();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool Show(bool arrived);

    BulletinBrowser browser_;
    QPlainTextEdit* label_;
    QPushButton* previous_;
    QPushButton* next_;
    bool shown_ = false;
};

} // namespace vorel
