#pragma once

#include "audio/qt/MprisPlayer.h"

#include <QObject>

class QToolBar;

namespace vorel {

class ObjectDBMSClass;
class PracticeControls;
class PracticeStage;

// The main window's practice part: the speed and pause controls on the tool
// panel feeding the input's practice stage, their settings kept in the
// database, and the media keys of the session bus.
class PracticeWiring : public QObject {
    Q_OBJECT
public:
    // dbms may be null: the settings are then neither read nor kept.
    PracticeWiring(QToolBar* toolPanel, PracticeStage& stage, ObjectDBMSClass* dbms,
                   MprisPlayer::Commands mediaKeys, QObject* parent);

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
