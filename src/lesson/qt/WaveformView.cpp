/*
 * Paints a recording's peaks over a visible stretch and turns mouse input into handle drags, play
 * requests and zoom. XOf and PositionAt map ticks to pixel columns and back, and painting, the
 * mouse and zoom all use them. SetVisibleRange keeps the stretch inside the recording and at least
 * kMinSpan wide. A press picks the handle within kGrabPixels, or else a click. Moves then drag the
 * chosen handle, and the release emits DragFinished after a move or PlayRequested for a click.
 */
#include "lesson/qt/WaveformView.h"

#include "lesson/making/WaveformPeaks.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vorel {

namespace {

// One millisecond is 10,000 ticks of 100 ns.
constexpr int64_t kMillisecond = 10'000;

QString TimeText(int64_t position) {
    // One tenth of a second is 1,000,000 ticks. For example, 754,000,000 ticks is 754 tenths:
    // 754/600 gives 1 minute, 75%60 gives 15 seconds, and 754%10 gives 4, so the text is "1:15.4".
    // A negative position shows as 0.
    const int64_t tenths = std::max<int64_t>(position, 0) / 1'000'000;
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / 600)
        .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

} // namespace

WaveformView::WaveformView(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("波形"));
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize WaveformView::sizeHint() const {
    return {400, 110};
}

QSize WaveformView::minimumSizeHint() const {
    return {120, 60};
}

void WaveformView::SetPeaks(std::shared_ptr<const WaveformPeaks> peaks, int64_t duration) {
    peaks_ = std::move(peaks);
    duration_ = duration;
    // New peaks clear the message; the range is clamped again because the duration may have
    // changed.
    if (peaks_)
        message_.clear();
    SetVisibleRange(visibleStart_, visibleEnd_);
    update();
}

void WaveformView::SetMessage(const QString& message) {
    message_ = message;
    update();
}

int64_t WaveformView::Duration() const {
    // This takes the longer of the duration given and the peaks' own duration.
    return std::max(duration_, peaks_ ? peaks_->Duration() : 0);
}

void WaveformView::SetVisibleRange(int64_t start, int64_t end) {
    // Cut to the recording; a stretch narrower than kMinSpan widens to it.
    const int64_t duration = Duration();
    start = std::max<int64_t>(start, 0);
    if (duration > 0)
        end = std::min(end, duration);
    // Example with a duration of 30,000,000: a request for 29,500,000 to 31,000,000 first has its
    // end cut to 30,000,000. That leaves 500,000, under kMinSpan, so the stretch widens backwards
    // to 28,000,000..30,000,000. With a duration of 0 the end is never cut.
    if (end - start < kMinSpan) {
        end = start + kMinSpan;
        if (duration > 0 && end > duration) {
            end = std::max(duration, kMinSpan);
            start = std::max<int64_t>(end - kMinSpan, 0);
        }
    }
    visibleStart_ = start;
    visibleEnd_ = end;
    update();
}

void WaveformView::SetHandles(int64_t start, int64_t end) {
    start_ = start;
    end_ = end;
    update();
}

void WaveformView::SetHandlesShown(bool shown) {
    handlesShown_ = shown;
    update();
}

void WaveformView::SetPlayPosition(int64_t position) {
    if (position == playPosition_)
        return;
    playPosition_ = position;
    update();
}

int WaveformView::XOf(int64_t position) const {
    const double span = static_cast<double>(visibleEnd_ - visibleStart_);
    return static_cast<int>(
        std::lround(static_cast<double>(position - visibleStart_) * width() / span));
}

int64_t WaveformView::PositionAt(double x) const {
    const double span = static_cast<double>(visibleEnd_ - visibleStart_);
    // A zero width counts as one pixel, so the division cannot be by zero.
    return visibleStart_ + std::llround(x * span / std::max(width(), 1));
}

void WaveformView::ZoomAt(double x, double factor) {
    // Example: width 400, range 0..100,000,000, x 100 and factor 0.8. The anchor is 25,000,000 and
    // the new span is 80,000,000. The start is 25,000,000 - 0.25*80,000,000 = 5,000,000, so the
    // anchor stays a quarter of the way across.
    const int64_t anchor = PositionAt(x);
    const auto span = static_cast<int64_t>(
        std::llround(static_cast<double>(visibleEnd_ - visibleStart_) * factor));
    const int64_t clamped = std::max(span, kMinSpan);
    const auto start =
        anchor - static_cast<int64_t>(std::llround(x / std::max(width(), 1) * clamped));
    SetVisibleRange(start, start + clamped);
}

// Painting -------------------------------------------------------------------

void WaveformView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Base));
    if (!peaks_) {
        painter.setPen(colours.color(QPalette::PlaceholderText));
        painter.drawText(rect().adjusted(8, 4, -8, -4), Qt::AlignCenter | Qt::TextWordWrap,
                         message_);
        return;
    }
    const QColor highlight = colours.color(QPalette::Highlight);
    // The selection is filled first so that the wave is drawn over it.
    if (handlesShown_ && end_ > start_) {
        QColor selection = highlight;
        selection.setAlpha(60);
        painter.fillRect(QRect(QPoint(XOf(start_), 0), QPoint(XOf(end_), height())), selection);
    }
    // The area leaves room at the bottom for the time labels.
    DrawWave(painter, rect().adjusted(0, 2, 0, -16));
    DrawTimes(painter);
    if (handlesShown_) {
        DrawHandle(painter, start_, highlight);
        DrawHandle(painter, end_, highlight);
    }
    // The play line is painted last so that it shows over the wave and the handles.
    if (playPosition_ >= 0) {
        painter.setPen(QPen(colours.color(QPalette::Link), 1));
        const int x = XOf(playPosition_);
        painter.drawLine(x, 0, x, height());
    }
}

void WaveformView::DrawWave(QPainter& painter, const QRect& area) const {
    const QPalette& colours = palette();
    const int middle = area.center().y();
    // A 16-bit peak is scaled to half the area's height less a pixel. Max is subtracted from
    // middle because y grows downwards.
    const double scale = (area.height() / 2.0 - 1) / 32768.0;
    QColor axis = colours.color(QPalette::Mid);
    painter.setPen(axis);
    painter.drawLine(0, middle, width(), middle);
    painter.setPen(colours.color(QPalette::Text));
    for (int x = 0; x < width(); ++x) {
        // Each column takes the peak over exactly its own time slice, so no sample falls between
        // columns.
        const WaveformPeaks::Peak peak = peaks_->Range(PositionAt(x), PositionAt(x + 1));
        const int top = middle - static_cast<int>(std::lround(peak.Max * scale));
        const int bottom = middle - static_cast<int>(std::lround(peak.Min * scale));
        painter.drawLine(x, top, x, bottom);
    }
}

void WaveformView::DrawHandle(QPainter& painter, int64_t position, const QColor& colour) const {
    const int x = XOf(position);
    painter.setPen(QPen(colour, 2));
    painter.drawLine(x, 0, x, height());
    // A grip at the top that says "drag me".
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    const QPoint grip[] = {{x - 5, 0}, {x + 5, 0}, {x, 7}};
    painter.drawPolygon(grip, 3);
}

void WaveformView::DrawTimes(QPainter& painter) const {
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QRect line = rect().adjusted(4, 0, -4, -1);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignBottom, TimeText(visibleStart_));
    painter.drawText(line, Qt::AlignRight | Qt::AlignBottom, TimeText(visibleEnd_));
}

// Mouse ------------------------------------------------------------------------

void WaveformView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !peaks_) {
        QWidget::mousePressEvent(event);
        return;
    }
    const double x = event->position().x();
    const double toStart = std::abs(x - XOf(start_));
    const double toEnd = std::abs(x - XOf(end_));
    // A press with no handle in reach is a click, which mouseReleaseEvent turns into a play
    // request.
    grab_ = Grab::Click;
    // Of two handles on one spot, the end is taken when the pointer is right
    // of it, so a paragraph of no length can still be widened.
    if (handlesShown_ && std::min(toStart, toEnd) <= kGrabPixels)
        grab_ = toEnd < toStart || (toEnd == toStart && x >= XOf(end_)) ? Grab::End : Grab::Start;
    moved_ = false;
    event->accept();
}

void WaveformView::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (grab_ == Grab::Start || grab_ == Grab::End) {
        moved_ = true;
        MoveHandle(x);
    } else if (grab_ == Grab::None && peaks_ && handlesShown_) {
        const bool near =
            std::min(std::abs(x - XOf(start_)), std::abs(x - XOf(end_))) <= kGrabPixels;
        setCursor(near ? Qt::SizeHorCursor : Qt::PointingHandCursor);
    }
    QWidget::mouseMoveEvent(event);
}

void WaveformView::MoveHandle(double x) {
    // Whole milliseconds, as the editor's fields show them.
    const int64_t at = (PositionAt(x) + kMillisecond / 2) / kMillisecond * kMillisecond;
    if (grab_ == Grab::Start) {
        const int64_t position = std::clamp<int64_t>(at, 0, end_);
        if (position != start_) {
            start_ = position;
            update();
            Q_EMIT StartDragged(position);
        }
    } else {
        // The end stays between start_ and the recording's end; with no known duration, only the
        // lower bound applies.
        const int64_t limit = Duration() > 0 ? Duration() : std::max(at, start_);
        const int64_t position = std::clamp<int64_t>(at, start_, std::max(limit, start_));
        if (position != end_) {
            end_ = position;
            update();
            Q_EMIT EndDragged(position);
        }
    }
}

void WaveformView::mouseReleaseEvent(QMouseEvent* event) {
    // The grab ends on any release, even of another button.
    const Grab grab = std::exchange(grab_, Grab::None);
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A handle that was pressed but not moved counts as a click and plays.
    if ((grab == Grab::Start || grab == Grab::End) && moved_)
        Q_EMIT DragFinished();
    else if (grab != Grab::None && rect().contains(event->position().toPoint()))
        Q_EMIT PlayRequested(std::clamp<int64_t>(PositionAt(event->position().x()), 0,
                                                 std::max<int64_t>(Duration(), 0)));
    event->accept();
}

void WaveformView::wheelEvent(QWheelEvent* event) {
    // There are 120 angle units per notch. Each notch forward zooms to 0.8 of the span, and each
    // notch back widens it by 1.25.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0 || !peaks_) {
        QWidget::wheelEvent(event);
        return;
    }
    ZoomAt(event->position().x(), std::pow(0.8, notches));
    event->accept();
}

} // namespace vorel
