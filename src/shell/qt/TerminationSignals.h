#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

class QWidget;

namespace vorel {

// Turns SIGTERM and SIGINT into a normal close of the main window, so the
// program always ends through its orderly shutdown. The signal handler only
// writes a byte to a socket; the GUI thread does the rest: it closes the open
// modal boxes first, whose loops would keep running. Before the main
// window exists, a signal closes the modal boxes of the start-up (now and
// any shown later) and the window closes as soon as it is set.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    TerminationSignals();
    // A signal that came before the window existed closes it once the loop runs.
    void SetMainWindow(QWidget* mainWindow);
    ~TerminationSignals() override;
    // Whether a signal came that has not yet closed a main window.
    bool Pending() const { return pending_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSignal();

    QWidget* mainWindow_ = nullptr;
    bool pending_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace vorel
