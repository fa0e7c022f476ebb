/*
 * Computes each reply row's size from its word-wrapped text at the current width of its column,
 * measured with the row's font, so that no text layout beyond this one is needed.
 */
#include "forum/qt/ReplyDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QTreeView>

#include <limits>

namespace vorel {

ReplyDelegate::ReplyDelegate(QTreeView& view) : QStyledItemDelegate(&view), view_(view) {}

QSize ReplyDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // One text layout per row: the base class would lay the text out again.
    const QString text = index.data(Qt::DisplayRole).toString();
    const int margin = QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
    // With margin m, text wraps at the column width minus 2m; the clamp to 1 keeps a column
    // narrower than its margins measurable.
    const int width = std::max(1, view_.columnWidth(index.column()) - 2 * margin);
    const QFontMetrics metrics(option.font);
    const QRect needed = metrics.boundingRect(
        QRect(0, 0, width, std::numeric_limits<int>::max() / 2), Qt::TextWordWrap, text);
    // The text gets at least one line's height, so an empty reply still gets a row, plus 4 pixels.
    return {width + 2 * margin, std::max(metrics.height(), needed.height()) + 4};
}

} // namespace vorel
