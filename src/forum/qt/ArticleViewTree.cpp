/*
 * Lists the replies of one topic: ThreadReplies holds the entries, a ForumListModel turns them
 * into author, content and time columns, and a ReplyDelegate draws the content column so that rows
 * grow with their text.
 */
#include "forum/qt/ArticleViewTree.h"

#include "forum/qt/ForumListModel.h"
#include "forum/qt/ReplyDelegate.h"

#include <QHeaderView>

namespace vorel {

namespace {

// Maps model columns to reply fields. ForumListModel never asks for column 0, so the default case
// serves column 3, the post time.
const std::string& ReplyCell(const ArticleListRec& reply, int column) {
    switch (column) {
    case 1:
        return reply.Author;
    case 2:
        return reply.Content;
    default:
        return reply.PostTime;
    }
}

constexpr int kContentColumn = 2;

} // namespace

ArticleViewTree::ArticleViewTree(NetClass& net, std::string threadID, QWidget* parent)
    : ForumListView(replies_, parent), replies_(net, std::move(threadID)) {
    const QStringList headers = {QString(), QStringLiteral(" 作者"), QStringLiteral(" 内容"),
                                 QStringLiteral(" 发表时间")};
    auto* model = new ForumListModel(
        headers, [this] { return replies_.Entries().Count(); },
        [this](int32_t row, int column) -> const std::string& {
            return ReplyCell(*replies_.Entries().At(row), column);
        },
        this);
    // One width per header: 30 for the empty column 0, then author, content and time.
    const int widths[] = {30, 80, 500, 130};
    Install(model, widths, kContentColumn);
    setAccessibleName(QStringLiteral("回复列表"));
    setUniformRowHeights(false);
    setWordWrap(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegateForColumn(kContentColumn, new ReplyDelegate(*this));
    // Row heights follow the width of the content column.
    connect(header(), &QHeaderView::sectionResized, this, [this](int column) {
        // A new width for the content column changes how many lines each reply wraps into, so the
        // item layout is redone; other columns leave the heights as they are.
        if (column == kContentColumn)
            scheduleDelayedItemsLayout();
    });
}

} // namespace vorel
