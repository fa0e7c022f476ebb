/*
 * Main window: it opens the program database when built, writes the loop count back when
 * destroyed, and dispatches posted learn-command events. The constructor sets the title and
 * maximised state, then runs OpenDatabase, which reads the stored count only when the database is
 * usable. SetLoopCount clamps the count and copies it into objects_.AudioIn(), so the window and
 * the input agree. Events of LearnCommandEvent::kType are consumed and switched on their code; of
 * the known codes only lcStartup acts, calling the virtual StartUp.
 */
#include "shell/LearnForm.h"

#include "audio/TWMIn.h"
#include "foundation/Exception.h"
#include "foundation/MessageHelpers.h"
#include "objectdb/ProgramDatabase.h"
#include "shell/LearnCommand.h"
#include "shell/LearnCommandEvent.h"
#include "shell/ProgramObjects.h"
#include "shell/VorelApplication.h"

#include <QApplication>

#include <algorithm>

namespace vorel {

LearnForm::LearnForm(ProgramObjects& objects, const std::string& programDirectory, QWidget* parent)
    : QMainWindow(parent), objects_(objects) {
    setWindowTitle(VorelApplication::Title());
    setWindowState(Qt::WindowMaximized);
    OpenDatabase(programDirectory);
}

LearnForm::~LearnForm() {
    SaveLoopCount();
}

void LearnForm::OpenDatabase(const std::string& programDirectory) {
    database_ = std::make_unique<ProgramDatabase>(objects_.DBManager());
    const auto status = database_->Open(programDirectory);
    // A damaged file that could not be moved aside is left alone for the run.
    databaseWritable_ = status != ProgramDatabase::OpenStatus::Unavailable;
    if (!databaseWritable_)
        return;
    // When nothing is stored, loopCount_ stays 0 and the input's count is left as it was.
    if (const auto stored = database_->ReadLoopCount())
        SetLoopCount(*stored);
}

void LearnForm::SetLoopCount(int32_t loopCount) {
    // A stored count below 0 can only come from a damaged row.
    loopCount_ = std::max(loopCount, 0);
    // Kept in step with the input, so playback uses the same count the destructor later saves.
    objects_.AudioIn().LoopCount = loopCount_;
}

// noexcept because the destructor runs it: an Exception or std::exception from the write is shown
// instead of escaping.
void LearnForm::SaveLoopCount() noexcept {
    // A database found unavailable at open is never written.
    if (!databaseWritable_)
        return;
    try {
        database_->WriteLoopCount(loopCount_);
    } catch (const Exception& failure) {
        ShowError(failure.Message());
    } catch (const std::exception& failure) {
        ShowError(failure.what());
    }
}

bool LearnForm::event(QEvent* event) {
    // Returning true consumes the event, so QMainWindow never sees custom command events.
    if (event->type() == LearnCommandEvent::kType) {
        HandleLearnCommand(static_cast<LearnCommandEvent*>(event)->Code());
        return true;
    }
    return QMainWindow::event(event);
}

void LearnForm::HandleLearnCommand(int code) {
    // Codes outside LearnCommand reach default and are ignored.
    switch (static_cast<LearnCommand>(code)) {
    case LearnCommand::lcStartup:
        StartUp();
        break;
    case LearnCommand::lcEnablePlay:
    case LearnCommand::lcDisablePlay:
    case LearnCommand::lcPlay:
    case LearnCommand::lcPause:
    case LearnCommand::lcStop:
    case LearnCommand::lcShowSave:
    case LearnCommand::lcHideSave:
        // The play and save controls arrive with the lesson view.
        break;
    default:
        break;
    }
}

// Empty here; it is virtual so that a derived window can supply the startup work.
void LearnForm::StartUp() {}

} // namespace vorel
