/*
 * Widens each item's size hint by two average character widths of its font, leaving that gap
 * before the next column.
 */
#include "foundation/qt/ColumnGapDelegate.h"

namespace vorel {

QSize ColumnGapDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rwidth() += 2 * option.fontMetrics.averageCharWidth();
    return size;
}

} // namespace vorel
