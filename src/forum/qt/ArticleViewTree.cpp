#include "forum/qt/ArticleViewTree.h"

#include "forum/qt/ForumListModel.h"
#include "forum/qt/ReplyDelegate.h"

#include <QHeaderView>

namespace vorel {

namespace {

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
    : QTreeView(parent), replies_(net, std::move(threadID)) {
    const QStringList headers = {QString(), QStringLiteral(" 作者"), QStringLiteral(" 内容"),
                                 QStringLiteral(" 发表时间")};
    model_ = new ForumListModel(
        headers, [this] { return replies_.Entries().Count(); },
        [this](int32_t row, int column) -> const std::string& {
            return ReplyCell(*replies_.Entries().At(row), column);
        },
        this);
    setModel(model_);
    QFont viewFont = font();
    viewFont.setPointSize(10);
    setFont(viewFont);
    setRootIsDecorated(false);
    setUniformRowHeights(false);
    setWordWrap(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegateForColumn(kContentColumn, new ReplyDelegate(*this));
    const int widths[] = {30, 80, 500, 130};
    for (int column = 0; column < int(std::size(widths)); ++column)
        setColumnWidth(column, widths[column]);
    header()->setStretchLastSection(false);
    // Row heights follow the width of the content column.
    connect(header(), &QHeaderView::sectionResized, this, [this](int column) {
        if (column == kContentColumn)
            scheduleDelayedItemsLayout();
    });
}

void ArticleViewTree::Reload(const std::function<void()>& change) {
    try {
        model_->Reload(change);
    } catch (...) {
        Q_EMIT Refreshed();
        throw;
    }
    Q_EMIT Refreshed();
}

void ArticleViewTree::Refresh() {
    Reload([this] { replies_.Refresh(); });
}

void ArticleViewTree::PreviousPage() {
    Reload([this] { replies_.Previous(); });
}

void ArticleViewTree::NextPage() {
    Reload([this] { replies_.Next(); });
}

} // namespace vorel
