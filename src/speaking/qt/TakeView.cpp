/*
 * Builds a tool window that stacks the sentence text, the original and the take as two waveform
 * strips, a loudness line and two buttons. Show fills these for one take: it gives both strips the
 * same time scale and compares the two speech levels. The buttons only re-emit their clicks as
 * signals for the owner to act on.
 */
#include "speaking/qt/TakeView.h"

#include "speaking/Loudness.h"
#include "speaking/qt/TakeWaveform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vorel {

TakeView::TakeView(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setWindowTitle(QStringLiteral("我的录音"));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    sentence_ = new QLabel(this);
    sentence_->setWordWrap(true);
    sentence_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(sentence_);
    original_ = new TakeWaveform(QStringLiteral("原音"), QColor(0x1f, 0x6f, 0xb5), this);
    take_ = new TakeWaveform(QStringLiteral("我的"), QColor(0xc2, 0x5b, 0x12), this);
    layout->addWidget(original_, 1);
    layout->addWidget(take_, 1);
    loudness_ = new QLabel(this);
    loudness_->setAccessibleName(QStringLiteral("音量比较"));
    layout->addWidget(loudness_);
    auto* buttons = new QHBoxLayout;
    compare_ = new QPushButton(QStringLiteral("原音 → 我的 (&B)"), this);
    compare_->setToolTip(QStringLiteral("先播放原音，再播放我的录音，按循环次数重复"));
    record_ = new QPushButton(QStringLiteral("再录一次 (&V)"), this);
    buttons->addStretch(1);
    buttons->addWidget(compare_);
    buttons->addWidget(record_);
    layout->addLayout(buttons);
    connect(compare_, &QPushButton::clicked, this, &TakeView::CompareRequested);
    connect(record_, &QPushButton::clicked, this, &TakeView::RecordRequested);
    resize(560, 300);
}

void TakeView::Show(const QString& sentence, const PcmClip& original, const PcmClip& take) {
    sentence_->setText(sentence);
    const std::vector<int16_t> originalMono = original.Mono();
    const double originalDb = Loudness::SpeechDb(originalMono, original.Rate);
    const double takeDb = Loudness::SpeechDb(take.Samples, take.Rate);
    original_->SetSamples(originalMono, original.Rate);
    take_->SetSamples(take.Samples, take.Rate);
    // Both strips span the longer clip, so a 2.0 s original and a 3.0 s take are each drawn over
    // 3.0 s, and the take's extra second shows as extra length.
    const double scale = std::max(original.Seconds(), take.Seconds());
    original_->SetScaleSeconds(scale);
    take_->SetScaleSeconds(scale);
    QString text = QString::fromStdString(Loudness::Compare(originalDb, takeDb));
    // A take measured at or below -60 dB gets a hint to check the microphone appended to the
    // comparison text.
    if (takeDb <= -60.0)
        text += QStringLiteral("（几乎没有录到声音，请检查麦克风）");
    loudness_->setText(text);
}

} // namespace vorel
