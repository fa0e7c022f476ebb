/*
 * Draws one clip as a strip: a frame and centre line, shading past the clip's end, a tick at each
 * whole second, and one vertical line per pixel column from that column's lowest to highest
 * sample, with the caption and length on top. SetSamples and SetScaleSeconds only store their
 * values and repaint. The scale, which the owner sets to the same value on neighbouring strips,
 * decides where every position lands.
 */
#include "speaking/qt/TakeWaveform.h"

#include <QPainter>

#include <algorithm>

namespace vorel {

TakeWaveform::TakeWaveform(QString caption, QColor colour, QWidget* parent)
    : QWidget(parent), caption_(std::move(caption)), colour_(colour) {
    setMinimumSize(240, 70);
    setAccessibleName(caption_);
}

void TakeWaveform::SetSamples(std::vector<int16_t> mono, int rate) {
    samples_ = std::move(mono);
    rate_ = rate;
    setAccessibleDescription(QStringLiteral("%1 秒").arg(Seconds(), 0, 'f', 1));
    update();
}

void TakeWaveform::SetScaleSeconds(double seconds) {
    // Kept at 0.1 s or more, since paintEvent divides by it.
    scaleSeconds_ = std::max(seconds, 0.1);
    update();
}

double TakeWaveform::Seconds() const {
    // Zero while no rate is set, so an empty strip reads as 0.0 s.
    return rate_ > 0 ? static_cast<double>(samples_.size()) / rate_ : 0.0;
}

void TakeWaveform::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(area, palette().base());
    painter.setPen(palette().mid().color());
    painter.drawRect(area);
    const int middle = area.center().y();
    painter.drawLine(area.left(), middle, area.right(), middle);
    // Past the clip's end: shaded, so a short take reads as short.
    const int end = area.left() + static_cast<int>(Seconds() / scaleSeconds_ * area.width());
    if (end < area.right())
        painter.fillRect(QRect(QPoint(end, area.top()), area.bottomRight()),
                         palette().alternateBase());
    // A tick each second, so the two strips can be read against each other.
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    painter.setFont(small);
    // Ticks fall only at whole seconds inside the scale: a 3.5 s scale gets ticks at 1, 2 and 3.
    for (int s = 1; s < scaleSeconds_; ++s) {
        const int x = area.left() + static_cast<int>(s / scaleSeconds_ * area.width());
        painter.drawLine(x, area.bottom() - 5, x, area.bottom());
        painter.drawText(QRect(x + 3, area.bottom() - 16, 40, 14), Qt::AlignLeft | Qt::AlignBottom,
                         QStringLiteral("%1 秒").arg(s));
    }
    painter.setFont(font());
    if (rate_ > 0 && !samples_.empty()) {
        painter.setPen(colour_);
        // Samples per pixel column: a 2 s scale at 16000 Hz over 400 pixels gives 80.
        const double perColumn = scaleSeconds_ * rate_ / area.width();
        const double half = area.height() / 2.0 - 2;
        for (int x = 0; x < area.width(); ++x) {
            const auto first = static_cast<size_t>(x * perColumn);
            if (first >= samples_.size())
                break;
            // Each column's range reaches one sample into the next, so neighbouring lines join;
            // with 80 per column, column 0 takes samples 0 to 80.
            const size_t last =
                std::min(samples_.size(), static_cast<size_t>((x + 1) * perColumn) + 1);
            const auto [low, high] =
                std::minmax_element(samples_.begin() + static_cast<long>(first),
                                    samples_.begin() + static_cast<long>(last));
            // The highest sample sets the upper end; positive values point up, and full range
            // nearly fills half the height.
            const int top = middle - static_cast<int>(*high / 32768.0 * half);
            const int bottom = middle - static_cast<int>(*low / 32768.0 * half);
            painter.drawLine(area.left() + x, top, area.left() + x, bottom);
        }
    }
    painter.setPen(palette().text().color());
    painter.drawText(area.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("%1  %2 秒").arg(caption_).arg(Seconds(), 0, 'f', 1));
}

} // namespace vorel
