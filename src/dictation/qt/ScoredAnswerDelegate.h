#pragma once

#include <QStyledItemDelegate>

namespace vorel {

// Paints an answer line word by word: words heard right in green, wrong
// ones red and underlined, extra ones struck out, and the missed words of
// the foreign text grey in brackets where they belong.
class ScoredAnswerDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    static const QColor kRight;
    static const QColor kWrong;
    static const QColor kMissed;
    static const QColor kExtra;
};

} // namespace vorel
