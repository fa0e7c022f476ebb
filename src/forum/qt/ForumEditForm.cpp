/*
 * The base of the post dialogs: a tool panel with confirm and exit over a grid of labelled fields.
 * Subclasses add their fields with AddField and call Submit from their confirm handler. Submit
 * then shows a local refusal or a server failure, or accepts the dialog.
 */
#include "forum/qt/ForumEditForm.h"

#include "forum/qt/ForumToolPanel.h"
#include "foundation/Exception.h"
#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"
#include "net/NetFailureText.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vorel {

ForumEditForm::ForumEditForm(const QString& title, const QString& confirmHint, QWidget* parent)
    : QDialog(parent), content_(new QPlainTextEdit(this)), fields_(new QGridLayout) {
    setWindowTitle(title);
    resize(400, 340);
    auto* panel = new ForumToolPanel(this);
    confirm_ = panel->AddButton(QStringLiteral("确认"), 218, confirmHint);
    exit_ = panel->AddButton(QStringLiteral("退出"), 67, QStringLiteral("退出不上传"));
    // Exit rejects without sending; confirm is left for the subclass to connect.
    connect(exit_, &QAction::triggered, this, &QDialog::reject);

    fields_->setContentsMargins(20, 12, 20, 20);
    // Column 0 holds the captions, and its minimum width lines up the fields beside them.
    fields_->setColumnMinimumWidth(0, 60);
    content_->setMinimumHeight(200);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    layout->addLayout(fields_);
}

// Each call takes the next grid row, with the caption on the left and the field on the right;
// rows_ counts the rows added so far.
void ForumEditForm::AddField(const QString& label, QWidget* field, Qt::Alignment labelAlignment) {
    auto* caption = new QLabel(label, this);
    caption->setBuddy(field); // what a screen reader announces for the field
    fields_->addWidget(caption, rows_, 0, labelAlignment);
    fields_->addWidget(field, rows_, 1);
    ++rows_;
}

void ForumEditForm::Submit(const std::string& refusal, QWidget& retry,
                           const std::function<void()>& send) {
    if (!refusal.empty()) {
        ShowError(Local(refusal));
        retry.setFocus();
        return;
    }
    try {
        send();
    } catch (const Exception& failure) {
        ShowError(NetFailureText::ForLearner(failure));
        return;
    }
    // Reached only when send returned normally.
    accept();
}

} // namespace vorel
