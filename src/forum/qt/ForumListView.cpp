#include "forum/qt/ForumListView.h"

#include "forum/ForumPaging.h"
#include "forum/qt/ForumListModel.h"
#include "foundation/qt/ColumnGapDelegate.h"

#include <QHeaderView>

#include <algorithm>

namespace vorel {

ForumListView::ForumListView(ForumPaging& paging, QWidget* parent)
    : QTreeView(parent), paging_(paging) {}

void ForumListView::Install(ForumListModel* model, std::span<const int> widths, int stretchColumn) {
    model_ = model;
    stretchColumn_ = stretchColumn;
    setModel(model_);
    QFont viewFont = font();
    viewFont.setPointSize(10);
    setFont(viewFont);
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new ColumnGapDelegate(this));
    for (int column = 0; column < int(widths.size()); ++column)
        setColumnWidth(column, widths[size_t(column)]);
    header()->setStretchLastSection(false);
    // The long text gives way, so that the short columns fit a small window
    // without a sideways scroll.
    header()->setSectionResizeMode(stretchColumn_, QHeaderView::Stretch);
    FitColumns();
}

void ForumListView::FitColumns() {
    for (int column = 0; column < model_->columnCount(); ++column) {
        if (column == stretchColumn_)
            continue;
        // Every caption whole, whatever the font.
        int needed = header()->sectionSizeHint(column);
        // A date cut in the middle reads as another date: time columns grow
        // to their widest cell too.
        const QString title =
            model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        if (title.endsWith(QStringLiteral("时间")))
            needed = std::max(needed, sizeHintForColumn(column));
        if (columnWidth(column) < needed)
            setColumnWidth(column, needed);
    }
}

void ForumListView::Reload(const std::function<void()>& change) {
    try {
        model_->Reload(change);
    } catch (...) {
        Q_EMIT Refreshed();
        throw;
    }
    FitColumns();
    Q_EMIT Refreshed();
}

void ForumListView::Refresh() {
    Reload([this] { paging_.Refresh(); });
}

void ForumListView::PreviousPage() {
    Reload([this] { paging_.Previous(); });
}

void ForumListView::NextPage() {
    Reload([this] { paging_.Next(); });
}

} // namespace vorel
