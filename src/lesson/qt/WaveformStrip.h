#pragma once

#include "lesson/LessonObserver.h"
#include "lesson/qt/PlayingPosition.h"

#include <QWidget>

#include <cstdint>
#include <functional>

class QTimer;

namespace vorel {

class AudioStreamedInput;
class AudioOutputClass;
class InfoTreeCtrl;
class LessonDocument;
class PlaybackController;
class RecordingAnalyser;
class WaveformView;

// The strip under the lesson view: the focused paragraph's waveform with
// two seconds on each side. Dragging a handle changes the paragraph when
// the mouse lets go (one undo step, neighbours following); a click plays
// from that point to the paragraph's end; the playing position moves
// across while the output plays.
class WaveformStrip : public QWidget, private LessonObserver {
    Q_OBJECT
public:
    static constexpr int64_t kContext = 20'000'000;

    WaveformStrip(LessonDocument& lesson, InfoTreeCtrl& view, PlaybackController& playback,
                  AudioStreamedInput& audioIn, AudioOutputClass& audioOut,
                  RecordingAnalyser& analyser, QWidget* parent = nullptr);
    ~WaveformStrip() override;

    WaveformView* View() const { return view_; }
    // The paragraph shown (null: none).
    LinkNode* Shown() const { return shown_; }
    // Shows the focused paragraph as it is now.
    void Refresh();
    // Plays from position to the end of the paragraph shown.
    void PlayFrom(int64_t position);
    // The tempo the output plays at (percent), for the playing position.
    void SetTempo(std::function<int32_t()> tempo) { tempo_ = std::move(tempo); }

private:
    void EndReset() override;
    void EndInsert() override;
    void EndRemove() override;
    void ParagraphChanged(LinkNode* node) override;
    void ApplyDrag();
    void ShowPlayPosition();

    LessonDocument& lesson_;
    InfoTreeCtrl& lessonView_;
    PlaybackController& playback_;
    AudioStreamedInput& audioIn_;
    AudioOutputClass& audioOut_;
    RecordingAnalyser& analyser_;
    int listener_ = -1;
    WaveformView* view_ = nullptr;
    LinkNode* shown_ = nullptr;
    QTimer* playTimer_ = nullptr;
    PlayingPosition playing_;
    std::function<int32_t()> tempo_;
};

} // namespace vorel
