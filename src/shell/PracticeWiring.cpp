/*
 * Builds the practice controls on the tool panel and ties them to the practice stage. When a
 * database is given, the stored settings go to the stage first. The controls then show the stage's
 * settings, and each change made in them is passed to the stage. SaveSettings writes the stage's
 * current settings back. The constructor also creates and registers the media-key player.
 */
#include "shell/PracticeWiring.h"

#include "audio/PracticeStage.h"
#include "audio/qt/PracticeControls.h"
#include "foundation/Exception.h"
#include "foundation/MessageHelpers.h"
#include "shell/PracticeSettingsStore.h"

#include <QToolBar>

namespace vorel {

PracticeWiring::PracticeWiring(QToolBar* toolPanel, PracticeStage& stage, ObjectDBMSClass* dbms,
                               MprisPlayer::Commands mediaKeys, QObject* parent)
    : QObject(parent), stage_(stage), dbms_(dbms) {
    if (dbms_)
        stage_.SetSettings(PracticeSettingsStore(*dbms_).Load().value_or(PracticeSettings{}));
    toolPanel->addSeparator();
    // Parented to the tool panel, which owns and deletes it.
    controls_ = new PracticeControls(toolPanel);
    // Read from the stage after loading, so the controls start out showing what will be played.
    controls_->SetSettings(stage_.Settings());
    toolPanel->addWidget(controls_);
    connect(controls_, &PracticeControls::SettingsChanged, this,
            [this](const PracticeSettings& settings) { stage_.SetSettings(settings); });
    // Owned by this object through its QObject parent.
    mpris_ = new MprisPlayer(std::move(mediaKeys), this);
    // Without a session bus the media keys simply do nothing.
    mpris_->Register();
}

void PracticeWiring::SaveSettings() noexcept {
    if (!dbms_)
        return;
    try {
        // A fresh store each time; it holds only the database reference.
        PracticeSettingsStore(*dbms_).Save(stage_.Settings());
    } catch (const Exception& failure) {
        ShowError(failure.Message());
    } catch (const std::exception& failure) {
        ShowError(failure.what());
    }
}

} // namespace vorel
