#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QAction;
class QGridLayout;
class QPlainTextEdit;

namespace vorel {

// A dialog that writes a forum post: "确认" and "退出" over labelled fields,
// the content memo among them. The text is sent while the dialog is open and
// it closes only when the server took it; a refused post keeps the typed text.
class ForumEditForm : public QDialog {
    Q_OBJECT
public:
    QPlainTextEdit& ContentMemo() { return *content_; }
    QAction& ConfirmButton() { return *confirm_; }
    QAction& ExitButton() { return *exit_; }

protected:
    ForumEditForm(const QString& title, const QString& confirmHint, QWidget* parent);

    // Adds the next row of fields.
    void AddField(const QString& label, QWidget* field, Qt::Alignment labelAlignment = {});
    // Shows refusal and focuses retry when refusal is not empty; otherwise
    // runs send, which raises when the server refused, and closes on success.
    void Submit(const std::string& refusal, QWidget& retry, const std::function<void()>& send);

private:
    QPlainTextEdit* content_;
    QAction* confirm_;
    QAction* exit_;
    QGridLayout* fields_;
    int rows_ = 0;
};

} // namespace vorel
