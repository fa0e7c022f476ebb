#include "shell/LearnForm.h"

#include "shell/LearnCommand.h"
#include "shell/LearnCommandEvent.h"
#include "shell/ProgramObjects.h"
#include "shell/VorelApplication.h"

#include <QApplication>

namespace vorel {

LearnForm::LearnForm(ProgramObjects& objects, QWidget* parent)
    : QMainWindow(parent), objects_(objects) {
    setWindowTitle(VorelApplication::Title());
    setWindowState(Qt::WindowMaximized);
}

LearnForm::~LearnForm() = default;

bool LearnForm::event(QEvent* event) {
    if (event->type() == LearnCommandEvent::kType) {
        HandleLearnCommand(static_cast<LearnCommandEvent*>(event)->Code());
        return true;
    }
    return QMainWindow::event(event);
}

void LearnForm::HandleLearnCommand(int code) {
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

void LearnForm::StartUp() {}

} // namespace vorel
