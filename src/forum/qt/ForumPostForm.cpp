/*
 * A new-topic dialog with a title line and the content memo. Only the title is checked before the
 * send callback receives both texts.
 */
#include "forum/qt/ForumPostForm.h"

#include "forum/ForumPostRules.h"
#include "foundation/qt/QtText.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace vorel {

ForumPostForm::ForumPostForm(Send send, QWidget* parent)
    : ForumEditForm(QStringLiteral("发新贴"), QStringLiteral("上传文章"), parent),
      send_(std::move(send)), title_(new QLineEdit(this)) {
    connect(&ConfirmButton(), &QAction::triggered, this, &ForumPostForm::Confirm);
    AddField(QStringLiteral("标题"), title_);
    AddField(QStringLiteral("内容"), &ContentMemo(), Qt::AlignTop);
    title_->setFocus();
}

void ForumPostForm::Confirm() {
    const std::string title = QtText::FromQString(title_->text());
    // A refused title puts the focus back on the title line. Submit uses title, captured by
    // reference, before Confirm returns.
    Submit(ForumPostRules::CheckTopic(title), *title_,
           [&] { send_(title, QtText::FromQString(ContentMemo().toPlainText())); });
}

} // namespace vorel
