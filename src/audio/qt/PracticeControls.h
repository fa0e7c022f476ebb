#pragma once

#include "audio/PracticeSettings.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QStackedWidget;

namespace vorel {

// The practice controls of the main window's tool panel: speed, the ladder of
// speeds and the pause after each pass. Every change made by the user (or by
// Slower/Faster) is announced through SettingsChanged.
class PracticeControls : public QWidget {
    Q_OBJECT
public:
    explicit PracticeControls(QWidget* parent = nullptr);

    // Shows the settings (normalised) without announcing them.
    void SetSettings(const PracticeSettings& settings);
    PracticeSettings Settings() const { return settings_; }

    // One speed step slower or faster (the keys [ and ]).
    void Slower() { StepTempo(-1); }
    void Faster() { StepTempo(+1); }

    QDoubleSpinBox* FSpeedEdit = nullptr;
    QCheckBox* FLadderCheck = nullptr;
    QLineEdit* FLadderEdit = nullptr;
    QComboBox* FPauseCombo = nullptr;
    QStackedWidget* FPauseAmount = nullptr;
    QDoubleSpinBox* FPauseSecondsEdit = nullptr;
    QSpinBox* FPausePercentEdit = nullptr;

Q_SIGNALS:
    void SettingsChanged(const vorel::PracticeSettings& settings);

private:
    void StepTempo(int direction);
    void ShowSettings();
    void Change(const PracticeSettings& settings);
    void LadderEdited();

    PracticeSettings settings_;
    bool showing_ = false;
};

} // namespace vorel
