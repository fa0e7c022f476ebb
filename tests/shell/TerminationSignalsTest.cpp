#include "shell/qt/TerminationSignals.h"
#include "shell/qt/QtMessageHelpers.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

using namespace vorel;

namespace {

struct ModalBox {
    const char* name;
    std::function<void(QtMessageHelpers&)> show;
};

const ModalBox kBoxes[] = {
    {"ShowMessage", [](QtMessageHelpers& m) { m.ShowMessage("running"); }},
    {"ShowError", [](QtMessageHelpers& m) { m.ShowError("damaged"); }},
    {"Confirm", [](QtMessageHelpers& m) { (void)m.Confirm("sure?"); }},
};

class SignalInModalBox : public ::testing::TestWithParam<ModalBox> {};

// Closes whatever box is still open, so that a failing test never waits.
class Watchdog {
public:
    Watchdog() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible()) {
                    Forced = true;
                    window->close();
                }
        });
        timer_.start(10000);
    }
    bool Forced = false;

private:
    QTimer timer_;
};

} // namespace

// Before the main window exists, SIGTERM and SIGINT end the start-up boxes;
// the main window set afterwards closes on the next turn of the loop.
TEST_P(SignalInModalBox, SignalClosesTheBoxAndThenTheMainWindow) {
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        TerminationSignals signals;
        QtMessageHelpers messages;
        Watchdog watchdog;
        QTimer::singleShot(50, qApp, [signalNumber] { ::raise(signalNumber); });
        GetParam().show(messages);
        EXPECT_FALSE(watchdog.Forced) << "the box stayed open after the signal";
        EXPECT_TRUE(signals.Pending());

        // A box opened after the signal closes as well.
        GetParam().show(messages);
        EXPECT_FALSE(watchdog.Forced) << "a later box stayed open";

        QWidget window;
        window.show();
        signals.SetMainWindow(&window);
        QApplication::processEvents();
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(signals.Pending());
        signals.SetMainWindow(nullptr);
        QApplication::processEvents();
    }
}

// With the main window up, a box open at the signal (the start-up's login,
// an error) would keep its own loop running: it closes, then the window.
TEST_P(SignalInModalBox, WithTheMainWindowUpTheOpenBoxClosesAndThenTheWindow) {
    TerminationSignals signals;
    QtMessageHelpers messages;
    Watchdog watchdog;
    QWidget window;
    window.show();
    signals.SetMainWindow(&window);
    QTimer::singleShot(0, qApp, [] { ::raise(SIGTERM); });
    GetParam().show(messages);
    EXPECT_FALSE(watchdog.Forced) << "the box stayed open after the signal";
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    signals.SetMainWindow(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Boxes, SignalInModalBox, ::testing::ValuesIn(kBoxes),
                         [](const ::testing::TestParamInfo<ModalBox>& p) {
                             return std::string(p.param.name);
                         });
