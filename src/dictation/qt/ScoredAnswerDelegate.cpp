/*
 * Paints the text cell of scored answer lines one piece at a time, with the colour and font style
 * chosen by each piece's mark; every other cell falls back to the default delegate painting. The
 * style first draws the item with its text removed, then the pieces are drawn left to right inside
 * the style's text rectangle. Piece colours are weighed against the background actually behind
 * them, which is the highlight colour when the row is selected.
 */
#include "dictation/qt/ScoredAnswerDelegate.h"

#include "dictation/qt/ListenViewModel.h"
#include "foundation/qt/QtText.h"
#include "foundation/qt/ReadableColour.h"

#include <QApplication>
#include <QPainter>

namespace vorel {

const QColor ScoredAnswerDelegate::kRight(0, 120, 40);
const QColor ScoredAnswerDelegate::kWrong(200, 0, 0);
const QColor ScoredAnswerDelegate::kMissed(128, 128, 128);
const QColor ScoredAnswerDelegate::kExtra(190, 110, 0);

namespace {

struct PieceLook {
    QColor Colour;
    QString Text;
    bool Underline = false;
    bool StrikeOut = false;
    bool Italic = false;
};

// Plain pieces keep the cell's text colour as it is. A marked piece takes its mark's colour,
// adjusted against the background, and missed words are wrapped in brackets, so "word" is drawn as
// "[word]".
PieceLook Look(const AnswerPieceRec& piece, const QColor& plain, const QColor& background) {
    PieceLook look{plain, QtText::ToQString(piece.Text)};
    if (piece.Plain)
        return look;
    switch (piece.Mark) {
    case WordMark::Right:
        look.Colour = ScoredAnswerDelegate::kRight;
        break;
    case WordMark::Wrong:
        look.Colour = ScoredAnswerDelegate::kWrong;
        look.Underline = true;
        break;
    case WordMark::Extra:
        look.Colour = ScoredAnswerDelegate::kExtra;
        look.StrikeOut = true;
        break;
    case WordMark::Missed:
        look.Colour = ScoredAnswerDelegate::kMissed;
        look.Italic = true;
        look.Text = QLatin1Char('[') + look.Text + QLatin1Char(']');
        break;
    }
    look.Colour = ReadableColour::On(look.Colour, background);
    return look;
}

} // namespace

void ScoredAnswerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const auto* model = qobject_cast<const ListenViewModel*>(index.model());
    // Only the text column of a row for which the model returns a score gets the piece-by-piece
    // painting.
    if (!model || index.column() != ListenViewModel::TextColumn || !model->Score(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // With the text cleared, the style still draws the background, the selection and the focus,
    // and the pieces are drawn on top of them.
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &background, widget)
                           .adjusted(2, 0, -2, 0);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    // The model's ForegroundRole colour is used as the plain colour for answer lines; the
    // palette's Text colour is the fallback.
    const QColor plain =
        foreground.isValid() ? foreground.value<QColor>() : option.palette.color(QPalette::Text);
    const QColor behind = option.palette.color(
        background.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Base);
    painter->save();
    painter->setClipRect(area);
    int x = area.left();
    for (const AnswerPieceRec& piece : model->Pieces(index)) {
        const PieceLook look = Look(piece, plain, behind);
        QFont font = option.font;
        font.setUnderline(look.Underline);
        font.setStrikeOut(look.StrikeOut);
        font.setItalic(look.Italic);
        painter->setFont(font);
        painter->setPen(look.Colour);
        const QFontMetrics metrics(font);
        // Each piece gets the space from x to the right edge, and the clip rectangle cuts off a
        // piece that runs past the cell.
        const QRect piece_area(x, area.top(), area.right() - x + 1, area.height());
        painter->drawText(piece_area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          look.Text);
        // Worked example: pieces 30 and 45 pixels wide starting at x = 10 are drawn at 10 and 40,
        // leaving x at 85. The loop stops as soon as x passes the right edge, so no invisible
        // pieces are drawn.
        x += metrics.horizontalAdvance(look.Text);
        if (x > area.right())
            break;
    }
    painter->restore();
}

} // namespace vorel
