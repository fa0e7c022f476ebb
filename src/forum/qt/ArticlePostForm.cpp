/*
 * A reply dialog with one content field: its text is checked by ForumPostRules, then handed to the
 * send callback through ForumEditForm::Submit, which closes the dialog only when sending did not
 * raise.
 */
#include "forum/qt/ArticlePostForm.h"

#include "forum/ForumPostRules.h"
#include "foundation/qt/QtText.h"

#include <QAction>
#include <QPlainTextEdit>

namespace vorel {

ArticlePostForm::ArticlePostForm(Send send, QWidget* parent)
    : ForumEditForm(QStringLiteral("回复"), QStringLiteral("上传"), parent),
      send_(std::move(send)) {
    connect(&ConfirmButton(), &QAction::triggered, this, &ArticlePostForm::Confirm);
    AddField(QStringLiteral("内容"), &ContentMemo(), Qt::AlignTop);
    ContentMemo().setFocus();
}

void ArticlePostForm::Confirm() {
    const std::string content = QtText::FromQString(ContentMemo().toPlainText());
    // Submit runs send before Confirm returns, so content, captured by reference, is still alive
    // when it is used.
    Submit(ForumPostRules::CheckReply(content), ContentMemo(), [&] { send_(content); });
}

} // namespace vorel
