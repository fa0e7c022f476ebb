#pragma once

#include <QStyledItemDelegate>

class QTreeView;

namespace vorel {

// Sizes a reply's row to the height its wrapped text needs at the width of
// its column.
class ReplyDelegate : public QStyledItemDelegate {
public:
    explicit ReplyDelegate(QTreeView& view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QTreeView& view_;
};

} // namespace vorel
