// A termination signal ends the program from every window of the start-up
// sequence: the program (its entry sequence, the real main window and
// dialogs, a loopback server) runs until a given window shows; then SIGTERM
// arrives and the program must leave its event loop and end in order.
#include "accounts/qt/LoginForm.h"
#include "foundation/MessageHelpers.h"
#include "lesson/CatalogTestSupport.h"
#include "net/NetTestSupport.h"
#include "shell/qt/Program.h"
#include "shell/qt/QtMessageHelpers.h"
#include "shell/qt/VorelApplication.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace vorel::test {
namespace {

VorelApplication& App() {
    return *static_cast<VorelApplication*>(QApplication::instance());
}

bool LockHeld(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

std::string Stalled(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() + 1000) + "\r\n\r\n" +
           body;
}

// Raises SIGTERM once, as soon as a window of the given class shows.
class SignalWhenShown : public QObject {
public:
    explicit SignalWhenShown(const char* className) : className_(className) {
        qApp->installEventFilter(this);
    }
    ~SignalWhenShown() override { qApp->removeEventFilter(this); }
    bool Sent() const { return sent_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!sent_ && event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow() && watched->inherits(className_)) {
            sent_ = true;
            QTimer::singleShot(100, [] { ::raise(SIGTERM); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const char* className_;
    bool sent_ = false;
};

// Fails the test when the program is still running long after the signal,
// and then ends it by force so that the run goes on.
class Watchdog : public QObject {
public:
    Watchdog() {
        timer_.setInterval(500);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (++ticks_ < 20)
                return;
            expired_ = true;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible())
                    window->close();
            QCoreApplication::exit(0);
        });
        timer_.start();
    }
    bool Expired() const { return expired_; }

private:
    QTimer timer_;
    int ticks_ = 0;
    bool expired_ = false;
};

// Answers the login dialog: a new user registers, or a known one logs in.
void AnswerLogin(bool registering) {
    QTimer::singleShot(0, [registering] {
        auto* dialog = qobject_cast<LoginForm*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        dialog->SetMode(registering ? LoginMode::Register : LoginMode::LogIn);
        dialog->UserNameCombo()->setEditText(QStringLiteral("ann"));
        dialog->PasswordEdit()->setText(QStringLiteral("pw-2026"));
        if (registering)
            dialog->ConfirmEdit()->setText(QStringLiteral("pw-2026"));
        dialog->SavePasswordCheck()->setChecked(false);
        dialog->ConfirmLogin();
    });
}

struct Case {
    const char* name;
    const char* window; // the class of the window open at the signal
    std::vector<LoopbackServer::Reply> replies;
    bool login = false;
    bool registering = false;
};

std::vector<Case> Cases() {
    using Ending = LoopbackServer::Ending;
    const LoopbackServer::Reply current{LoopbackServer::Ok("0")};
    const LoopbackServer::Reply loggedIn{LoopbackServer::Ok("0 5")};
    const LoopbackServer::Reply catalog{
        LoopbackServer::Ok(Compressed(TopLevelCatalog({{"Lesson 7", 7}})))};
    return {
        {"version check failed: error box",
         "QMessageBox",
         {{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}}},
        {"update question", "QMessageBox", {{LoopbackServer::Ok("0 27 0.2.0")}}},
        {"login dialog", "vorel::LoginForm", {current}},
        {"password questions after registering",
         "vorel::PwdQAForm",
         {current, loggedIn},
         true,
         true},
        {"catalog download window",
         "vorel::HTTPForm",
         {current, loggedIn, {Stalled("x"), Ending::Stall, 200}},
         true},
        // The window opens only once an announcement arrived.
        {"announcements",
         "vorel::BBSShowForm",
         {current, loggedIn, catalog, {LoopbackServer::Ok("0 1 \\<news\\> ")}},
         true},
    };
}

class StartUpSignal : public ::testing::TestWithParam<Case> {};

TEST_P(StartUpSignal, EndsTheProgramFromTheOpenWindow) {
    const Case& c = GetParam();
    LoopbackServer server;
    for (const auto& reply : c.replies)
        server.Script(reply);
    TempDir programDir, lockDir;
    QtMessageHelpers boxes;
    MessageHelpers* previous = MessageHelpers::Install(&boxes);
    SignalWhenShown signal(c.window);
    if (c.login)
        QTimer::singleShot(0, [&c] {
            // The login dialog opens after the version check.
            auto answer = std::make_shared<QTimer>();
            answer->setInterval(20);
            QObject::connect(answer.get(), &QTimer::timeout, [answer, &c] {
                if (qobject_cast<LoginForm*>(QApplication::activeModalWidget())) {
                    answer->stop();
                    AnswerLogin(c.registering);
                }
            });
            answer->start();
        });
    Watchdog watchdog;
    const auto start = std::chrono::steady_clock::now();
    const int code =
        Program::Run(App(), {programDir.Path().string(), lockDir.Path().string(), server.Root()});
    const auto took = std::chrono::steady_clock::now() - start;
    MessageHelpers::Install(previous);

    EXPECT_TRUE(signal.Sent()) << "the window never showed";
    EXPECT_FALSE(watchdog.Expired()) << "still running 10 s after the signal";
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(LockHeld(lockDir.File("Vorel.lock")));
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();
}

INSTANTIATE_TEST_SUITE_P(Windows, StartUpSignal, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& p) {
                             std::string name;
                             for (const char ch : std::string(p.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

} // namespace
} // namespace vorel::test
