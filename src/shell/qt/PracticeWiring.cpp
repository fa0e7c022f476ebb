#include "shell/qt/PracticeWiring.h"

#include "audio/PracticeStage.h"
#include "audio/qt/PracticeControls.h"
#include "foundation/Exception.h"
#include "foundation/MessageHelpers.h"
#include "shell/PracticeSettingsStore.h"
#include "shell/qt/LearnForm.h"

#include <QToolBar>

namespace vorel {

namespace {

MprisPlayer::Commands MediaKeysOf(PlaybackController& playback, QWidget& form) {
    MprisPlayer::Commands keys;
    keys.PlayPause = [&playback] { playback.PlayPause(); };
    keys.Play = [&playback] { playback.Play(); };
    keys.Pause = [&playback] { playback.Pause(); };
    keys.Stop = [&playback] { playback.Stop(); };
    keys.Next = [&playback] { playback.PlayNeighbour(true); };
    keys.Previous = [&playback] { playback.PlayNeighbour(false); };
    keys.Raise = [&form] {
        form.showNormal();
        form.raise();
        form.activateWindow();
    };
    return keys;
}

} // namespace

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

PracticeWiring::PracticeWiring(LearnForm& form, PracticeStage& stage, ObjectDBMSClass* dbms)
    : QObject(&form), stage_(stage), dbms_(dbms) {
    QToolBar* toolPanel = form.ToolPanel();
    if (dbms_)
        stage_.SetSettings(PracticeSettingsStore(*dbms_).Load().value_or(PracticeSettings{}));
    toolPanel->addSeparator();
    controls_ = new PracticeControls(toolPanel);
    controls_->SetSettings(stage_.Settings());
    toolPanel->addWidget(controls_);
    connect(controls_, &PracticeControls::SettingsChanged, this,
            [this](const PracticeSettings& settings) { stage_.SetSettings(settings); });
    mpris_ = new MprisPlayer(MediaKeysOf(form.Playback(), form), this);
    // Without a session bus the media keys simply do nothing.
    mpris_->Register();
}

void PracticeWiring::SaveSettings() noexcept {
    if (!dbms_)
        return;
    try {
        PracticeSettingsStore(*dbms_).Save(stage_.Settings());
    } catch (const Exception& failure) {
        ShowError(failure.Message());
    } catch (const std::exception& failure) {
        ShowError(failure.what());
    }
}

} // namespace vorel
