/*
 * Shows the forum's topics as a list, one row per entry of the ForumTopics member, through a
 * ForumListModel whose row count and cell text are callbacks that read that member at each
 * request. A double click, Return or Enter, or the context menu's one action opens the focused
 * row's topic in a modal ArticleViewForm. The list is refreshed once that form closes.
 */
#include "forum/qt/ForumViewTree.h"

#include "forum/qt/ArticleViewForm.h"
#include "forum/qt/ForumListModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

namespace vorel {

namespace {

// Maps a view column to the entry's text. Column 0 and any column past 5 read PostTime, so the
// seventh column shows the post time.
const std::string& TopicCell(const ForumListRec& topic, int column) {
    switch (column) {
    case 1:
        return topic.Title;
    case 2:
        return topic.Author;
    case 3:
        return topic.Views;
    case 4:
        return topic.Replies;
    case 5:
        return topic.ReplyTime;
    default:
        return topic.PostTime;
    }
}

} // namespace

ForumViewTree::ForumViewTree(NetClass& net, QWidget* parent)
    : ForumListView(topics_, parent), net_(net), topics_(net) {
    const QStringList headers = {QString(),
                                 QStringLiteral(" 标题"),
                                 QStringLiteral(" 作者"),
                                 QStringLiteral(" 查看"),
                                 QStringLiteral(" 回复"),
                                 QStringLiteral(" 回复时间"),
                                 QStringLiteral(" 发表时间")};
    // The callbacks read topics_ at each call, so after a refresh the model shows the current
    // entries without holding a copy of them.
    auto* model = new ForumListModel(
        headers, [this] { return topics_.Entries().Count(); },
        [this](int32_t row, int column) -> const std::string& {
            return TopicCell(*topics_.Entries().At(row), column);
        },
        this);
    // One width per header, seven in all, in the same order as the headers.
    const int widths[] = {30, 450, 80, 40, 35, 130, 120};
    Install(model, widths, 1);
    setAccessibleName(QStringLiteral("帖子列表"));
    setUniformRowHeights(true);

    menu_ = new QMenu(this);
    menu_->addAction(QStringLiteral("查看文章详情"), this, &ForumViewTree::OpenTopic);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { ShowContextMenu(position); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this] { OpenTopic(); });
}

void ForumViewTree::OpenTopic() {
    const QModelIndex focused = currentIndex();
    // A focused row at or past the entry count opens nothing, just as an invalid index does.
    if (!focused.isValid() || focused.row() >= topics_.Entries().Count())
        return;
    // Copied: the refresh below replaces the entry.
    const std::string threadID = topics_.Entries().At(focused.row())->ThreadID;
    {
        // The form lives in its own scope, so it is destroyed before Refresh runs.
        ArticleViewForm topic(net_, threadID, this);
        topic.exec();
    }
    // View and reply counts changed while the topic was open.
    Refresh();
}

void ForumViewTree::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OpenTopic();
        return;
    }
    ForumListView::keyPressEvent(event);
}

bool ForumViewTree::ShowContextMenu(const QPoint& position) {
    if (!currentIndex().isValid())
        return false;
    // The position arrives in viewport coordinates and is mapped to the screen for popup, which
    // returns without waiting for a choice.
    menu_->popup(viewport()->mapToGlobal(position));
    return true;
}

} // namespace vorel
