/*
 * Shows the focused paragraph of the lesson view in a WaveformView and passes the view's gestures
 * back to the lesson. Refresh rebuilds the strip whenever the focus, the document or the
 * analyser's result changes, and it records the paragraph it drew in shown_. A finished handle
 * drag is written back to that paragraph, and a click starts playback of a range. A 40 ms timer
 * moves the play line from a PlayingPosition clock.
 */
#include "lesson/qt/WaveformStrip.h"

#include "audio/AudioOutputClass.h"
#include "audio/AudioStreamedInput.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonDocument.h"
#include "lesson/PlaybackController.h"
#include "lesson/making/RecordingAnalyser.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "lesson/qt/WaveformView.h"

#include <QItemSelectionModel>
#include <QTimer>
#include <QVBoxLayout>

namespace vorel {

WaveformStrip::WaveformStrip(LessonDocument& lesson, InfoTreeCtrl& view,
                             PlaybackController& playback, AudioStreamedInput& audioIn,
                             AudioOutputClass& audioOut, RecordingAnalyser& analyser,
                             QWidget* parent)
    : QWidget(parent), lesson_(lesson), lessonView_(view), playback_(playback), audioIn_(audioIn),
      audioOut_(audioOut), analyser_(analyser) {
    setAccessibleName(QStringLiteral("句子波形"));
    view_ = new WaveformView(this);
    view_->setAccessibleName(QStringLiteral("当前句子的波形"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->addWidget(view_);
    // Only the end of a drag is connected, so a whole drag becomes one edit rather than one edit
    // per mouse move.
    connect(view_, &WaveformView::DragFinished, this, [this] { ApplyDrag(); });
    connect(view_, &WaveformView::PlayRequested, this, [this](qint64 at) { PlayFrom(at); });
    connect(lessonView_.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { Refresh(); });
    playTimer_ = new QTimer(this);
    playTimer_->setInterval(40);
    connect(playTimer_, &QTimer::timeout, this, [this] { ShowPlayPosition(); });
    playTimer_->start();
    // The listener id is kept so that the destructor can remove the listener; the destructor also
    // undoes the observer, so neither source calls into a destroyed strip.
    listener_ = analyser_.AddListener([this] { Refresh(); });
    lesson_.AddObserver(this);
    Refresh();
}

WaveformStrip::~WaveformStrip() {
    lesson_.RemoveObserver(this);
    analyser_.RemoveListener(listener_);
}

void WaveformStrip::EndReset() {
    Refresh();
}

void WaveformStrip::EndInsert() {
    Refresh();
}

void WaveformStrip::EndRemove() {
    Refresh();
}

void WaveformStrip::ParagraphChanged(LinkNode*) {
    Refresh();
}

void WaveformStrip::Refresh() {
    // The focused row is read after the view has caught up with a change.
    shown_ = lessonView_.FocusedParagraph();
    const auto analysis = analyser_.Current();
    if (!analysis) {
        // Without an analysis the view drops its peaks and shows a message. It shows one text
        // while the analyser runs, another when the lesson has audio, and none otherwise.
        view_->SetPeaks(nullptr, 0);
        view_->SetMessage(analyser_.Running()  ? QStringLiteral("正在分析录音的波形……")
                          : lesson_.HasAudio() ? QStringLiteral("无法显示波形")
                                               : QString());
        return;
    }
    // The aliasing shared_ptr points at the peaks but shares ownership of the whole analysis.
    view_->SetPeaks(std::shared_ptr<const WaveformPeaks>(analysis, &analysis->Peaks),
                    analysis->Duration);
    const InfoRec1* record = InfoListClass1::Record(shown_);
    view_->SetHandlesShown(record != nullptr && lesson_.MayEdit());
    if (!record) {
        view_->SetVisibleRange(0, analysis->Duration);
        return;
    }
    view_->SetHandles(record->StartPos, record->EndPos);
    // kContext is two seconds in 100-ns units; SetVisibleRange clips the stretch at zero and at
    // the recording's end.
    view_->SetVisibleRange(record->StartPos - kContext, record->EndPos + kContext);
}

void WaveformStrip::ApplyDrag() {
    const InfoRec1* record = InfoListClass1::Record(shown_);
    // If the focus has moved since Refresh drew shown_, the drag is dropped, so the handles never
    // land on another paragraph.
    if (!record || shown_ != lessonView_.FocusedParagraph())
        return;
    // The copy keeps every other field of the record; only the two times change.
    InfoRec1 values = *record;
    values.StartPos = view_->Start();
    values.EndPos = view_->End();
    lesson_.ApplyEdit(shown_, values);
}

void WaveformStrip::PlayFrom(int64_t position) {
    const InfoRec1* record = InfoListClass1::Record(shown_);
    // Past the paragraph's end: to the end of what is shown.
    const int64_t end = record && position < record->EndPos ? record->EndPos : view_->VisibleEnd();
    // Restart begins a new run even when the range is the same as the last one.
    playing_.Restart();
    playback_.PlayRange(position, end);
}

void WaveformStrip::ShowPlayPosition() {
    view_->SetPlayPosition(playing_.Sample(audioOut_.Status(), audioIn_.StartTime, audioIn_.EndTime,
                                           PlayingPosition::Now()));
}

} // namespace vorel
