/*
 * Connects the practice controls on the tool panel to the audio input's practice settings. When a
 * database is given, it reads those settings at start and writes them back on SaveSettings. It
 * also adds the [ and ] actions to the window, and it exposes playback to the session's media keys
 * through an MprisPlayer built from lambdas. Every change of settings reaches the input through
 * Apply, which keeps the input's own loop count.
 */
#include "shell/qt/PracticeWiring.h"

#include "audio/AudioStreamedInput.h"
#include "audio/qt/PracticeControls.h"
#include "foundation/ActionTable.h"
#include "foundation/Exception.h"
#include "foundation/MessageHelpers.h"
#include "lesson/PlaybackController.h"
#include "shell/PracticeSettingsStore.h"
#include "shell/qt/MainWindowParts.h"

#include <QMainWindow>
#include <QToolBar>

namespace vorel {

namespace {

// Each command captures playback or form by reference, so both must outlive the returned commands.
// Next and Previous map to PlayNeighbour with true and false.
MprisPlayer::Commands MediaKeysOf(PlaybackController& playback, QWidget& form) {
    MprisPlayer::Commands keys;
    keys.PlayPause = [&playback] { playback.PlayPause(); };
    keys.Play = [&playback] { playback.Play(); };
    keys.Pause = [&playback] { playback.Pause(); };
    keys.Stop = [&playback] { playback.Stop(); };
    keys.Next = [&playback] { playback.PlayNeighbour(true); };
    keys.Previous = [&playback] { playback.PlayNeighbour(false); };
    // Raise restores a minimised window before raising and activating it.
    keys.Raise = [&form] {
        form.showNormal();
        form.raise();
        form.activateWindow();
    };
    return keys;
}

} // namespace

// Idle, and any value the switch does not list, falls through to Stopped.
MprisPlayer::Status PracticeWiring::MediaStatus(PlaybackButtons::State state) {
    switch (state) {
    case PlaybackButtons::State::Playing:
        return MprisPlayer::Status::Playing;
    case PlaybackButtons::State::Paused:
        return MprisPlayer::Status::Paused;
    case PlaybackButtons::State::Idle:
        break;
    }
    return MprisPlayer::Status::Stopped;
}

PracticeWiring::PracticeWiring(const MainWindowParts& window, AudioStreamedInput& audioIn,
                               ObjectDBMSClass* dbms)
    : QObject(window.window), audioIn_(audioIn), dbms_(dbms) {
    QToolBar* toolPanel = window.toolPanel;
    // Loading runs before the controls exist, and the controls are then set from the input's
    // settings, so they show what was loaded. When nothing is stored, default settings are
    // applied.
    if (dbms_)
        Apply(PracticeSettingsStore(*dbms_).Load().value_or(PracticeSettings{}));
    toolPanel->addSeparator();
    controls_ = new PracticeControls(toolPanel);
    controls_->SetSettings(audioIn_.Practice());
    toolPanel->addWidget(controls_);
    connect(controls_, &PracticeControls::SettingsChanged, this,
            [this](const PracticeSettings& settings) { Apply(settings); });
    window.actions->Add({.id = "slower",
                         .group = ActionGroup::Play,
                         .keys = {{'['}},
                         .helpLabel = "[",
                         .help = "放慢",
                         .run = [this] { controls_->Slower(); }});
    window.actions->Add({.id = "faster",
                         .group = ActionGroup::Play,
                         .keys = {{']'}},
                         .helpLabel = "]",
                         .help = "加快",
                         .run = [this] { controls_->Faster(); }});
    mpris_ = new MprisPlayer(MediaKeysOf(*window.playback, *window.window), this);
    // Without a session bus the media keys simply do nothing.
    mpris_->Register();
}

void PracticeWiring::Apply(const PracticeSettings& settings) {
    PracticeSettings practice = settings;
    // The loop count always comes from the input, so a change from the controls or from the
    // database never overrides it.
    practice.LoopCount = audioIn_.LoopCount();
    audioIn_.SetPractice(practice);
}

void PracticeWiring::SaveSettings() noexcept {
    if (!dbms_)
        return;
    // Both the program's Exception and standard exceptions are shown in an error box instead of
    // leaving the method.
    try {
        PracticeSettingsStore(*dbms_).Save(audioIn_.Practice());
    } catch (const Exception& failure) {
        ShowError(failure.Message());
    } catch (const std::exception& failure) {
        ShowError(failure.what());
    }
}

} // namespace vorel
