#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QAction;
class QLineEdit;
class QPlainTextEdit;

namespace vorel {

// Writes a new topic. "确认" sends it while the dialog is open and closes
// it only when the server took it; a refused post keeps the typed text.
class ForumPostForm : public QDialog {
    Q_OBJECT
public:
    // Sends title and content (local 8-bit text); raises when refused.
    using Send = std::function<void(const std::string& title, const std::string& content)>;

    explicit ForumPostForm(Send send, QWidget* parent = nullptr);

    QLineEdit& TitleEdit() { return *title_; }
    QPlainTextEdit& ContentMemo() { return *content_; }
    QAction& ConfirmButton() { return *confirm_; }
    QAction& ExitButton() { return *exit_; }

    void Confirm();

private:
    Send send_;
    QLineEdit* title_;
    QPlainTextEdit* content_;
    QAction* confirm_;
    QAction* exit_;
};

} // namespace vorel
