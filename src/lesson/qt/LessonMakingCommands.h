#pragma once

#include "lesson/qt/WaveformStrip.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QWidget;

namespace vorel {

class AudioOutputClass;
class AudioStreamedInput;
class InfoInputForm;
class InfoTreeCtrl;
class LessonDocument;
class PlaybackController;
class RecordingAnalyser;

// The main window's lesson-making tools: the recording's background
// analysis, the waveform in the paragraph editor and in a strip under the
// lesson view (hidden or shown from the view menu, remembered), "自动分句"
// and "贴合停顿", and the subtitles found beside an MP3 opened alone.
class LessonMakingCommands : public QObject {
    Q_OBJECT
public:
    // settingsFile: where the strip's visibility is kept (an INI file).
    LessonMakingCommands(LessonDocument& lesson, InfoTreeCtrl& view, PlaybackController& playback,
                         AudioStreamedInput& audioIn, AudioOutputClass& audioOut,
                         QString settingsFile, QWidget* parent);
    ~LessonMakingCommands() override;

    RecordingAnalyser& Analyser() const { return *analyser_; }
    // Goes under the lesson view.
    WaveformStrip* Strip() const { return strip_; }
    QAction* AutoSplitAction() const { return autoSplit_; }
    QAction* SnapAction() const { return snap_; }
    QAction* StripAction() const { return stripShown_; }
    void AddToEditMenu(QMenu* menu);
    void AddToViewMenu(QMenu* menu);
    // The tempo the output plays at (percent), for the playing position.
    void SetTempo(std::function<int32_t()> tempo);
    // A short word for the status bar.
    void SetNotice(std::function<void(const QString&)> notice) { notice_ = std::move(notice); }

    // "自动分句": the focused paragraph, or the whole recording of a lesson
    // without paragraphs. False when nothing changed.
    bool AutoSplit();
    // "贴合停顿" on the focused paragraph.
    bool SnapToPauses();
    // After a local lesson was opened from chosenPath: its subtitles, when
    // it came without paragraphs and a subtitle file is beside it.
    void LocalLessonOpened(const std::string& chosenPath);
    // Runs the paragraph editor with the waveform (the lesson view's way).
    bool RunEditor(InfoInputForm& form);

private:
    void UpdateActions();
    void Notice(const QString& text);

    LessonDocument& lesson_;
    InfoTreeCtrl& view_;
    // The window may delete the view before these commands.
    QPointer<InfoTreeCtrl> viewAlive_;
    QString settingsFile_;
    std::unique_ptr<RecordingAnalyser> analyser_;
    // Lives in the window's layout, which may delete it first.
    QPointer<WaveformStrip> strip_;
    QAction* autoSplit_ = nullptr;
    QAction* snap_ = nullptr;
    QAction* stripShown_ = nullptr;
    std::function<void(const QString&)> notice_;
    std::function<int32_t()> tempo_;
};

} // namespace vorel
