#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QAction;
class QPlainTextEdit;

namespace vorel {

// Writes a reply. "确认" sends it while the dialog is open and closes it only
// when the server took it; a refused reply keeps the typed text.
class ArticlePostForm : public QDialog {
    Q_OBJECT
public:
    // Sends the content (local 8-bit text); raises when refused.
    using Send = std::function<void(const std::string& content)>;

    explicit ArticlePostForm(Send send, QWidget* parent = nullptr);

    QPlainTextEdit& ContentMemo() { return *content_; }
    QAction& ConfirmButton() { return *confirm_; }
    QAction& ExitButton() { return *exit_; }

    void Confirm();

private:
    Send send_;
    QPlainTextEdit* content_;
    QAction* confirm_;
    QAction* exit_;
};

} // namespace vorel
