#include "shell/qt/TerminationSignals.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace vorel {

namespace {

int signalSockets[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalSockets[0], &byte, 1);
}

void InstallHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

// Ends a box as its Cancel or close button would.
void CloseBox(QWidget* box) {
    if (auto* dialog = qobject_cast<QDialog*>(box))
        dialog->reject();
    else
        box->close();
}

void CloseBoxLater(QWidget* box) {
    // The box is the context: a box gone by then is left alone.
    QMetaObject::invokeMethod(
        box, [box] { CloseBox(box); }, Qt::QueuedConnection);
}

} // namespace

TerminationSignals::TerminationSignals() {
    if (qApp != nullptr)
        qApp->installEventFilter(this);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(signalSockets[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::OnSignal);
    InstallHandler(SIGTERM, OnTerminationSignal);
    InstallHandler(SIGINT, OnTerminationSignal);
}

TerminationSignals::~TerminationSignals() {
    InstallHandler(SIGTERM, SIG_DFL);
    InstallHandler(SIGINT, SIG_DFL);
    notifier_.reset();
    for (int& fd : signalSockets) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::SetMainWindow(QWidget* mainWindow) {
    mainWindow_ = mainWindow;
    if (pending_ && mainWindow_ != nullptr) {
        pending_ = false;
        CloseMainWindowLater();
    }
}

void TerminationSignals::OnSignal() {
    char byte;
    [[maybe_unused]] const auto got = ::read(signalSockets[1], &byte, 1);
    // From now on every box closes as it shows: the code after a box (the
    // start-up's next step, an error) would otherwise open the next one.
    terminating_ = true;
    // An open box (the start-up's login, an error) runs its own loop, which
    // closing the main window alone would not end.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->isModal())
            CloseBoxLater(window);
    if (mainWindow_ != nullptr) {
        CloseMainWindowLater();
        return;
    }
    pending_ = true;
}

void TerminationSignals::CloseMainWindowLater() {
    QMetaObject::invokeMethod(
        mainWindow_,
        [window = mainWindow_, endLoop = endLoop_] {
            // A box shown after the signal (a later step of the start-up)
            // would keep the window system from ending the loop on the
            // window's close, and the close questions' boxes close
            // unanswered: the loop is ended outright.
            window->close();
            if (endLoop)
                endLoop();
        },
        Qt::QueuedConnection);
}

bool TerminationSignals::eventFilter(QObject* watched, QEvent* event) {
    if (terminating_ && event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isModal())
            CloseBoxLater(widget);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vorel
