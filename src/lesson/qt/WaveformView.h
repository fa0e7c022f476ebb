#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

namespace vorel {

class WaveformPeaks;

// Draws a stretch of a recording's waveform with the start and end of a
// paragraph as handles that the mouse drags. A click elsewhere asks to play
// from that point, the wheel zooms around the pointer, and the playing
// position is a line across it. Colours come from the palette, so a dark
// palette draws a dark waveform. Times are in 100-ns units.
class WaveformView : public QWidget {
    Q_OBJECT
public:
    // Handles closer than this to the pointer are taken (pixels).
    static constexpr int kGrabPixels = 6;
    // The narrowest stretch the wheel zooms to.
    static constexpr int64_t kMinSpan = 2'000'000;

    explicit WaveformView(QWidget* parent = nullptr);

    // Null: nothing to draw yet; message says why (local text shown plain).
    void SetPeaks(std::shared_ptr<const WaveformPeaks> peaks, int64_t duration);
    void SetMessage(const QString& message);
    const WaveformPeaks* Peaks() const { return peaks_.get(); }

    // The stretch shown, kept within the recording.
    void SetVisibleRange(int64_t start, int64_t end);
    int64_t VisibleStart() const { return visibleStart_; }
    int64_t VisibleEnd() const { return visibleEnd_; }
    // The handles; no signal is emitted for these calls.
    void SetHandles(int64_t start, int64_t end);
    int64_t Start() const { return start_; }
    int64_t End() const { return end_; }
    void SetHandlesShown(bool shown);
    // The playing position, or a negative value for none.
    void SetPlayPosition(int64_t position);
    int64_t PlayPosition() const { return playPosition_; }

    // Pixel column of a time and back, in the current stretch.
    int XOf(int64_t position) const;
    int64_t PositionAt(double x) const;
    // Zooms by factor (< 1 in) keeping the time under x where it is.
    void ZoomAt(double x, double factor);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A handle moved by the mouse, while it moves.
    void StartDragged(qint64 position);
    void EndDragged(qint64 position);
    // The mouse let go of a handle it moved.
    void DragFinished();
    void PlayRequested(qint64 position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    enum class Grab { None, Start, End, Click };
    void DrawWave(class QPainter& painter, const QRect& area) const;
    void DrawHandle(QPainter& painter, int64_t position, const QColor& colour) const;
    void DrawTimes(QPainter& painter) const;
    void MoveHandle(double x);
    int64_t Duration() const;

    std::shared_ptr<const WaveformPeaks> peaks_;
    int64_t duration_ = 0;
    QString message_;
    int64_t visibleStart_ = 0;
    int64_t visibleEnd_ = 0;
    int64_t start_ = 0;
    int64_t end_ = 0;
    bool handlesShown_ = true;
    int64_t playPosition_ = -1;
    Grab grab_ = Grab::None;
    bool moved_ = false;
};

} // namespace vorel
