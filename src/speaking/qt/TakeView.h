#pragma once

#include "speaking/PcmClip.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace vorel {

class TakeWaveform;

// The learner's take against the original: both waveforms on one time
// scale, one above the other, and how loud the take is next to the original.
class TakeView : public QWidget {
    Q_OBJECT
public:
    explicit TakeView(QWidget* parent = nullptr);

    // sentence is the sentence's text as the learner reads it.
    void Show(const QString& sentence, const PcmClip& original, const PcmClip& take);

    TakeWaveform& OriginalStrip() const { return *original_; }
    TakeWaveform& TakeStrip() const { return *take_; }
    QLabel* LoudnessLabel() const { return loudness_; }
    QLabel* SentenceLabel() const { return sentence_; }
    QPushButton* CompareButton() const { return compare_; }
    QPushButton* RecordButton() const { return record_; }

Q_SIGNALS:
    void CompareRequested();
    void RecordRequested();

private:
    QLabel* sentence_ = nullptr;
    TakeWaveform* original_ = nullptr;
    TakeWaveform* take_ = nullptr;
    QLabel* loudness_ = nullptr;
    QPushButton* compare_ = nullptr;
    QPushButton* record_ = nullptr;
};

} // namespace vorel
