#pragma once

#include <QStyledItemDelegate>

namespace vorel {

// Items that ask for two characters of room after their text, so that
// columns sized to their contents do not run one text into the next.
class ColumnGapDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace vorel
