/*
 * The reply window of one topic builds an ArticleViewTree, lets Open fetch its first page and add
 * the reply button, and then adds the paging buttons after it.
 */
#include "forum/qt/ArticleViewForm.h"

#include "forum/qt/ArticlePostForm.h"
#include "forum/qt/ArticleViewTree.h"
#include "net/NetClass.h"

#include <QAction>

namespace vorel {

ArticleViewForm::ArticleViewForm(NetClass& net, std::string threadID, QWidget* parent)
    : ForumListForm(QStringLiteral("文章浏览"), parent), net_(net),
      view_(new ArticleViewTree(net, std::move(threadID), this)) {
    buttons_.reply = Open(view_, QStringLiteral("回复"));
    connect(buttons_.reply, &QAction::triggered, this, &ArticleViewForm::Reply);
    // AddPageButtons fills only the PageButtons part, so assigning through that slice keeps the
    // reply action set above.
    static_cast<PageButtons&>(buttons_) =
        AddPageButtons(QStringLiteral("刷新显示内容"), QStringLiteral("条回复"));
}

void ArticleViewForm::Reply() {
    bool posted = false;
    {
        ArticlePostForm post(
            [this](const std::string& content) { net_.PostReply(view_->ThreadID(), content); },
            this);
        posted = post.exec() == QDialog::Accepted;
    }
    if (posted)
        view_->Refresh();
}

} // namespace vorel
