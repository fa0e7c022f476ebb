#pragma once

#include "lesson/qt/PlayingPosition.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QTimer;
class QVBoxLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace vorel {

class AudioOutputClass;
class AudioStreamedInput;
class RecordingAnalyser;
class WaveformView;

// The dialog in which one paragraph is entered or changed: three texts and
// start and end in minutes, seconds and milliseconds. The range, or its last
// seconds, can be listened to while the dialog is open. It changes no
// paragraph itself; the lesson view reads the values back after OK.
class InfoInputForm : public QDialog {
    Q_OBJECT
public:
    // Seconds of the recording shown before the start and after the end.
    static constexpr int64_t kWaveformContext = 20'000'000;

    InfoInputForm(AudioStreamedInput& audioIn, AudioOutputClass& audioOut,
                  QWidget* parent = nullptr);
    ~InfoInputForm() override;

    // Preset a position (100-ns units); the edits show its whole milliseconds.
    void SetStart(int64_t value);
    void SetEnd(int64_t value);
    int64_t StartValue() const { return startValue_; }
    int64_t EndValue() const { return endValue_; }

    QLineEdit* DescriptionEdit() const { return descriptionEdit_; }
    QLineEdit* ForeignTextEdit() const { return foreignTextEdit_; }
    QLineEdit* TranslationEdit() const { return translationEdit_; }
    QSpinBox* StartMinEdit() const { return startMinEdit_; }
    QSpinBox* StartSecEdit() const { return startSecEdit_; }
    QSpinBox* StartMsEdit() const { return startMsEdit_; }
    QSpinBox* EndMinEdit() const { return endMinEdit_; }
    QSpinBox* EndSecEdit() const { return endSecEdit_; }
    QSpinBox* EndMsEdit() const { return endMsEdit_; }
    QSpinBox* TailSecondsEdit() const { return tailSecondsEdit_; }
    QSpinBox* StepEdit() const { return stepEdit_; }
    QToolButton* PlayRangeButton() const { return playRangeButton_; }
    QToolButton* PlayTailButton() const { return playTailButton_; }
    QLabel* EndLabel() const { return endLabel_; }

    // The two previews.
    void PlayRange();
    void PlayTail();
    // The end goes to the end of the recording.
    void EndToRecordingEnd();

    // Shows the waveform of the recording the analyser holds (or, while it
    // is made, says so and shows it when it is ready): the paragraph with
    // kWaveformContext on each side, start and end as handles that follow
    // the position edits and move them. The analyser outlives the dialog.
    void ShowWaveform(RecordingAnalyser& analyser);
    // Null until ShowWaveform.
    WaveformView* Waveform() const { return waveform_; }
    // A click on the waveform: plays from position to the end, or to the
    // end of the stretch shown when position lies past the end.
    void PlayFrom(int64_t position);
    // "贴合停顿": start and end moved to the speech between them (with a
    // little silence kept); false when the analysis is not there yet or
    // there is no speech. Null until ShowWaveform.
    bool SnapToSpeech();
    // The tempo the output plays at (percent), for the playing position.
    void SetTempo(std::function<int32_t()> tempo) { tempo_ = std::move(tempo); }
    QPushButton* SnapButton() const { return snapButton_; }

    // Refuses an end before the start and keeps the dialog open; an end
    // past the recording is cut to its length, said, and the dialog stays.
    void accept() override;

private:
    void Build();
    QSpinBox* NewNumberEdit(int maximum, int width);
    void StartEditsChanged();
    void EndEditsChanged();
    void Play(int64_t start, int64_t end);
    void WaveformReady();
    void ShowHandles();
    void ShowPlayPosition();

    AudioStreamedInput& audioIn_;
    AudioOutputClass& audioOut_;
    int64_t startValue_ = 0;
    int64_t endValue_ = 0;
    // Set while SetStart or SetEnd fill the edits, so that the exact
    // position is kept until the user changes an edit.
    bool presetting_ = false;

    QLineEdit* descriptionEdit_ = nullptr;
    QLineEdit* foreignTextEdit_ = nullptr;
    QLineEdit* translationEdit_ = nullptr;
    QSpinBox* startMinEdit_ = nullptr;
    QSpinBox* startSecEdit_ = nullptr;
    QSpinBox* startMsEdit_ = nullptr;
    QSpinBox* endMinEdit_ = nullptr;
    QSpinBox* endSecEdit_ = nullptr;
    QSpinBox* endMsEdit_ = nullptr;
    QToolButton* playRangeButton_ = nullptr;
    QSpinBox* tailSecondsEdit_ = nullptr;
    QToolButton* playTailButton_ = nullptr;
    QSpinBox* stepEdit_ = nullptr;
    QLabel* endLabel_ = nullptr;
    QVBoxLayout* layout_ = nullptr;

    RecordingAnalyser* analyser_ = nullptr;
    int analyserListener_ = -1;
    WaveformView* waveform_ = nullptr;
    QPushButton* snapButton_ = nullptr;
    // The playing position drawn on the waveform.
    QTimer* playTimer_ = nullptr;
    PlayingPosition playing_;
    std::function<int32_t()> tempo_;
};

} // namespace vorel
