#pragma once

#include <QMainWindow>

namespace vorel {

class ProgramObjects;

// The program's main window. Views drive it only through posted
// WM_LEARNCOMMAND events; unknown codes are ignored.
class LearnForm : public QMainWindow {
    Q_OBJECT
public:
    explicit LearnForm(ProgramObjects& objects, QWidget* parent = nullptr);
    ~LearnForm() override;

protected:
    bool event(QEvent* event) override;
    void HandleLearnCommand(int code);
    // Runs once, on lcStartup: version check, login, announcements.
    virtual void StartUp();

    ProgramObjects& objects_;
};

} // namespace vorel
