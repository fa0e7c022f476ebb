#pragma once

#include "dictation/DictationSessionClass.h"

#include <QDialog>

#include <string>

class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QToolButton;

namespace vorel {

class AudioOutputClass;
class AudioStreamedInput;
class InfoListClass1;
class ObjectDBMSClass;
struct LinkNode;

// The modal dictation window over the subtree of start: plays each sentence
// as often as the repeat count says and keeps what the user types. The
// opener hands the output's OnDone to PlayDone while the window is open.
class ListenWriteForm : public QDialog {
    Q_OBJECT

public:
    ListenWriteForm(QWidget* owner, InfoListClass1& paragraphs, LinkNode* start,
                    const std::string& lessonTitle, AudioStreamedInput& audioIn,
                    AudioOutputClass& audioOut, ObjectDBMSClass& dbms);
    ~ListenWriteForm() override;

    void PlayCurrent();
    void PlayDone();
    void PauseSentence();
    void StopSentence();
    void NextSentence();
    void PrevSentence();
    // A database failure is shown and leaves the window open with the answers.
    void SaveDictation();
    void CancelDictation();

    DictationSessionClass& Session() { return session_; }

    QSpinBox* FLoopCountEdit = nullptr;
    QToolButton* SaveButton = nullptr;
    QToolButton* CancelButton = nullptr;
    QToolButton* PrevButton = nullptr;
    QToolButton* NextButton = nullptr;
    QToolButton* ReplayButton = nullptr;
    QToolButton* PauseButton = nullptr;
    QToolButton* StopButton = nullptr;
    QLabel* PathLabel = nullptr;
    QLabel* ErrorLabel = nullptr;
    QPlainTextEdit* AnswerEdit = nullptr;

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    bool HandleAnswerKey(int key, Qt::KeyboardModifiers modifiers);
    void ShowSentence(const std::optional<std::string>& answer);
    std::string Answer() const;
    void UpdateButtons();

    DictationSessionClass session_;
    ObjectDBMSClass& dbms_;
    bool played_ = false;
    bool closingByBox_ = false;
};

} // namespace vorel
