#include "forum/qt/ReplyDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QTreeView>

#include <limits>

namespace vorel {

ReplyDelegate::ReplyDelegate(QTreeView& view) : QStyledItemDelegate(&view), view_(view) {}

QSize ReplyDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QSize plain = QStyledItemDelegate::sizeHint(option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    // The item's own text margins on both sides.
    const int margin = QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
    const int width = std::max(1, view_.columnWidth(index.column()) - 2 * margin);
    const QRect needed = QFontMetrics(option.font)
                             .boundingRect(QRect(0, 0, width, std::numeric_limits<int>::max() / 2),
                                           Qt::TextWordWrap, text);
    return {plain.width(), std::max(plain.height(), needed.height() + 4)};
}

} // namespace vorel
