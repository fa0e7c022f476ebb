#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace vorel {

// One recording drawn as its smallest and largest sample per pixel column,
// on a time scale shared with its neighbours (seconds per full width).
class TakeWaveform : public QWidget {
    Q_OBJECT
public:
    TakeWaveform(QString caption, QColor colour, QWidget* parent = nullptr);

    void SetSamples(std::vector<int16_t> mono, int rate);
    // The length the full width stands for; the longer of the two clips.
    void SetScaleSeconds(double seconds);
    double Seconds() const;
    const std::vector<int16_t>& Samples() const { return samples_; }

    QSize sizeHint() const override { return {420, 90}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QColor colour_;
    std::vector<int16_t> samples_;
    int rate_ = 0;
    double scaleSeconds_ = 1.0;
};

} // namespace vorel
