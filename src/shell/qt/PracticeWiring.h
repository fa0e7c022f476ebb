#pragma once

#include "audio/qt/MprisPlayer.h"
#include "lesson/PlaybackButtons.h"

#include <QObject>

namespace vorel {

class ObjectDBMSClass;
class PracticeControls;
struct MainWindowParts;
struct PracticeSettings;
class AudioStreamedInput;

// The main window's practice part: the speed and pause controls on the tool
// panel feeding the input's practice settings, kept in the database, and the
// media keys of the session bus.
class PracticeWiring : public QObject {
    Q_OBJECT
public:
    // Puts the controls on the window's tool panel, adds the keys [ and ] to
    // its actions and maps the media keys to its playback. dbms may be null:
    // the settings are then neither read nor kept.
    PracticeWiring(const MainWindowParts& window, AudioStreamedInput& audioIn,
                   ObjectDBMSClass* dbms);

    static MprisPlayer::Status MediaStatus(PlaybackButtons::State state);

    PracticeControls& Controls() const { return *controls_; }
    MprisPlayer& MediaKeys() const { return *mpris_; }

    // Writes the settings; a failure is shown, never raised.
    void SaveSettings() noexcept;

private:
    // The settings but the loop count, which the window's edit keeps.
    void Apply(const PracticeSettings& settings);

    AudioStreamedInput& audioIn_;
    ObjectDBMSClass* dbms_;
    PracticeControls* controls_ = nullptr;
    MprisPlayer* mpris_ = nullptr;
};

} // namespace vorel
