/*
 * The topic window: Open fetches the ForumViewTree's first page and adds the new-topic button
 * first, then the paging buttons follow. NewTopic runs the post dialog and fetches the list again
 * after a successful post.
 */
#include "forum/qt/ForumViewForm.h"

#include "forum/qt/ForumPostForm.h"
#include "forum/qt/ForumViewTree.h"
#include "net/NetClass.h"
#include "net/Protocol.h"

#include <QAction>

namespace vorel {

ForumViewForm::ForumViewForm(NetClass& net, QWidget* parent)
    : ForumListForm(QStringLiteral("用户论坛"), parent), net_(net),
      view_(new ForumViewTree(net, this)) {
    buttons_.post = Open(view_, QStringLiteral("发新贴"));
    connect(buttons_.post, &QAction::triggered, this, &ForumViewForm::NewTopic);
    // Only the PageButtons part is assigned, so post, set above, stays.
    static_cast<PageButtons&>(buttons_) =
        AddPageButtons(QStringLiteral("刷新显示"), QStringLiteral("条记录"));
}

void ForumViewForm::NewTopic() {
    bool posted = false;
    {
        ForumPostForm post(
            [this](const std::string& title, const std::string& content) {
                // Every new topic is sent with protocol::kNewTopicStatus.
                net_.PostTopic(protocol::kNewTopicStatus, title, content);
            },
            this);
        // Accepted comes only after the server took the topic; closing with Exit leaves the list
        // as it is.
        posted = post.exec() == QDialog::Accepted;
    }
    if (posted)
        view_->Refresh();
}

} // namespace vorel
