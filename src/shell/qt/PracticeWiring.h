#pragma once

#include "audio/qt/MprisPlayer.h"
#include "lesson/PlaybackButtons.h"

#include <QObject>

namespace vorel {

class LearnForm;
class ObjectDBMSClass;
class PracticeControls;
class PracticeStage;

// The main window's practice part: the speed and pause controls on the tool
// panel feeding the input's practice stage, their settings kept in the
// database, and the media keys of the session bus.
class PracticeWiring : public QObject {
    Q_OBJECT
public:
    // Puts the controls on form's tool panel and maps the media keys to its
    // playback. dbms may be null: the settings are then neither read nor kept.
    PracticeWiring(LearnForm& form, PracticeStage& stage, ObjectDBMSClass* dbms);

    static MprisPlayer::Status MediaStatus(PlaybackButtons::State state);

    PracticeControls& Controls() const { return *controls_; }
    MprisPlayer& MediaKeys() const { return *mpris_; }

    // Writes the stage's settings; a failure is shown, never raised.
    void SaveSettings() noexcept;

private:
    PracticeStage& stage_;
    ObjectDBMSClass* dbms_;
    PracticeControls* controls_ = nullptr;
    MprisPlayer* mpris_ = nullptr;
};

} // namespace vorel
