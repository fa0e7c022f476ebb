#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

class QWidget;

namespace vorel {

// Turns SIGTERM and SIGINT into a close of the main window and the end of
// the message loop, so the program always ends through its orderly
// shutdown. The signal handler only writes a byte to a socket; the GUI thread
// does the rest: it closes the open modal boxes first, whose loops would keep
// running, and every modal box or transfer window shown after the signal as
// it shows. Before the main window exists, the window closes as soon as it
// is set.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    TerminationSignals();
    // A signal that came before the window existed closes it once the loop runs.
    void SetMainWindow(QWidget* mainWindow);
    // Ends the message loop after the main window's close (none: the close
    // alone, as the window system does for the last window).
    void SetLoopEnd(std::function<void()> endLoop) { endLoop_ = std::move(endLoop); }
    ~TerminationSignals() override;
    // Whether a signal came that has not yet closed a main window.
    bool Pending() const { return pending_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSignal();
    void CloseMainWindowLater();

    QWidget* mainWindow_ = nullptr;
    std::function<void()> endLoop_;
    bool pending_ = false;
    bool terminating_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace vorel
