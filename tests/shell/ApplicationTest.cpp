/*
 * Exercises the Qt application shell. It checks how an exception escaping an event handler is
 * reported, how a worker thread's Synchronize call reaches the GUI thread, and how message boxes
 * and the program's own message form appear. Handlers fail inside FailingObject, events reach it
 * through Post, and processEvents delivers them so the error display installed on VorelApplication
 * receives the text. Dialog tests schedule a zero-delay timer before opening a modal window. The
 * timer fires inside that window's event loop, inspects the active modal widget and closes it,
 * which lets the blocking call return.
 */
#include "foundation/Exception.h"
#include "foundation/MainThreadQueue.h"
#include "foundation/TextCodec.h"
#include "foundation/qt/QtText.h"
#include "net/EHttpClientException.h"
#include "shell/qt/MessageForm.h"
#include "shell/qt/QtMessageHelpers.h"
#include "shell/qt/VorelApplication.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vorel;

namespace {

// The cast is unchecked, so it is correct only while the running QApplication really is a
// VorelApplication.
VorelApplication& App() {
    return *static_cast<VorelApplication*>(QApplication::instance());
}

// An object whose event handler fails with the given exception.
class FailingObject : public QObject {
public:
    std::function<void()> failure;
    int handled = 0;

protected:
    // Only QEvent::User runs the failure; every other event goes to QObject so Qt's own events
    // behave normally. handled is counted before the throw, so it shows every posted event arrived
    // even when the handler fails.
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++handled;
        if (failure)
            failure();
        return true;
    }
};

void Post(QObject& receiver) {
    // postEvent takes ownership of the event, hence the release. Nothing runs until the event loop
    // processes it.
    QCoreApplication::postEvent(&receiver, std::make_unique<QEvent>(QEvent::User).release());
}

struct RecordedErrors {
    std::vector<std::string> shown;
    // Records every shown text while this object lives. The destructor leaves a do-nothing display
    // behind, so a later error cannot write into a vector that is gone.
    RecordedErrors() {
        App().SetErrorDisplay([this](const std::string& text) { shown.push_back(text); });
    }
    ~RecordedErrors() {
        App().SetErrorDisplay([](const std::string&) {});
    }
};

} // namespace

// Two failing events handled in one processEvents pass both run, so one exception does not stop
// the loop. The shown text gains a full stop, and a std::runtime_error is reported in the same way
// as the program's Exception.
TEST(Application, FailureInAHandlerEndsOnlyThatCommand) {
    RecordedErrors errors;
    FailingObject object;
    object.failure = [] { throw Exception(Local("访问文件出错:") + "a.info"); };
    Post(object);
    Post(object);
    QCoreApplication::processEvents();
    EXPECT_EQ(object.handled, 2);
    ASSERT_EQ(errors.shown.size(), 2u);
    EXPECT_EQ(errors.shown[0], Local("访问文件出错:") + "a.info.");

    object.failure = [] { throw std::runtime_error("plain failure"); };
    Post(object);
    QCoreApplication::processEvents();
    ASSERT_EQ(errors.shown.size(), 3u);
    EXPECT_EQ(errors.shown[2], "plain failure.");
}

TEST(Application, WorkerSynchronizeRunsOnTheGuiThreadThroughTheEventLoop) {
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        // Synchronize blocks the worker until the function has run, which needs the main thread to
        // process events.
        MainThreadQueue::Synchronize([&] { ranOnMain = MainThreadQueue::IsMainThread(); });
        finished = true;
    });
    // Bounded at 500 rounds of up to 10 ms of event processing plus a 2 ms sleep, about 6 seconds
    // in all.
    for (int i = 0; i < 500 && !finished; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(ranOnMain);
}

namespace {

// Filled by the timer callback from the window it finds. The shared_ptr keeps it alive for the
// callback whichever way the test body goes.
struct SeenBox {
    QString title, text;
    bool plain = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

} // namespace

TEST(QtMessageHelpers, BoxesUseTheirTitlesIconsAndPlainText) {
    QtMessageHelpers helpers;
    struct Case {
        const char* title;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton answer;
        std::function<bool(std::string_view)> show;
        bool expected;
    };
    // The two Question cases differ only in the button clicked: Ok makes Confirm return true and
    // Cancel makes it return false. ShowError and ShowInfo return nothing, so their lambdas return
    // false to match expected.
    const Case cases[] = {
        {"错误", QMessageBox::Critical, QMessageBox::Ok,
         [&](std::string_view t) {
             helpers.ShowError(t);
             return false;
         },
         false},
        {"信息", QMessageBox::Information, QMessageBox::Ok,
         [&](std::string_view t) {
             helpers.ShowInfo(t);
             return false;
         },
         false},
        {"询问", QMessageBox::Question, QMessageBox::Ok,
         [&](std::string_view t) { return helpers.Confirm(t); }, true},
        {"询问", QMessageBox::Question, QMessageBox::Cancel,
         [&](std::string_view t) { return helpers.Confirm(t); }, false},
    };
    for (const auto& c : cases) {
        auto seen = std::make_shared<SeenBox>();
        // An ASSERT inside the lambda returns only from the lambda. A missing box therefore leaves
        // seen empty, and the checks below fail.
        QTimer::singleShot(0, [seen, answer = c.answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->plain = box->textFormat() == Qt::PlainText;
            seen->icon = box->icon();
            box->button(answer)->click();
        });
        // The text contains markup, which the box must show literally as plain text.
        const std::string text = Local("<b>信息已修改</b>");
        EXPECT_EQ(c.show(text), c.expected) << c.title;
        EXPECT_EQ(seen->title, QString::fromUtf8(c.title));
        EXPECT_EQ(seen->icon, c.icon);
        EXPECT_EQ(seen->text, QtText::ToQString(text));
        EXPECT_TRUE(seen->plain);
    }
}

TEST(QtMessageHelpers, ShowMessageUsesTheOwnFormWithTheApplicationTitle) {
    // SetTitle is called on the class, not on an instance; the form must take this title.
    VorelApplication::SetTitle(QStringLiteral("Vorel"));
    QtMessageHelpers helpers;
    auto seen = std::make_shared<SeenBox>();
    QTimer::singleShot(0, [seen] {
        auto* form = qobject_cast<MessageForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        seen->title = form->windowTitle();
        seen->text = form->Text();
        form->accept();
    });
    helpers.ShowMessage(Local("程序已经运行"));
    EXPECT_EQ(seen->title, QStringLiteral("Vorel"));
    EXPECT_EQ(seen->text, QString::fromUtf8("程序已经运行"));

    QTimer::singleShot(0, [seen] {
        auto* form = qobject_cast<MessageForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        seen->text = form->Text();
        form->accept();
    });
    // Install returns the helpers it replaced, and restoring them keeps the local helpers from
    // outliving the test. The free ShowMessage given a null pointer goes through the installed
    // helpers and must show empty text.
    vorel::MessageHelpers* previous = MessageHelpers::Install(&helpers);
    ShowMessage(static_cast<const char*>(nullptr));
    MessageHelpers::Install(previous);
    EXPECT_EQ(seen->text, QString());
}

// Qt's own button texts follow the program's language, not the desktop's.
TEST(Application, QtStandardButtonsReadChinese) {
    ASSERT_TRUE(App().HasQtTranslations());
    QMessageBox box(QMessageBox::Question, QStringLiteral("询问"), QStringLiteral("?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    // Accelerator ampersands are removed before comparing, since a translated button text may mark
    // a shortcut letter.
    EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove(u'&'), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(u'&'), QStringLiteral("取消"));
}

// A failed request shows the learner's sentence with the technical text as
// its detail; one without a sentence shows its message as before.
TEST(Application, NetworkFailureShowsTheSentenceWithTheDetailBeneath) {
    std::vector<std::pair<std::string, std::string>> shown;
    // The detailed display receives the exception's sentence and its technical text as two
    // separate arguments.
    App().SetDetailedErrorDisplay([&](const std::string& text, const std::string& detail) {
        shown.emplace_back(text, detail);
    });
    FailingObject object;
    object.failure = [] {
        throw EHttpClientException("Couldn't connect - URL:http://127.0.0.1:9/",
                                   Local("无法连接服务器 127.0.0.1:9，请检查网络或稍后再试"));
    };
    Post(object);
    QCoreApplication::processEvents();
    // With one argument the exception carries no sentence, so its message is shown as the text and
    // the detail is empty.
    object.failure = [] { throw EHttpClientException("Busy (503) - 'u'"); };
    Post(object);
    QCoreApplication::processEvents();
    App().SetErrorDisplay([](const std::string&) {});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, Local("无法连接服务器 127.0.0.1:9，请检查网络或稍后再试"));
    EXPECT_EQ(shown[0].second, "Couldn't connect - URL:http://127.0.0.1:9/");
    EXPECT_EQ(shown[1].first, "Busy (503) - 'u'"); // a quote sorts before the full stop
    EXPECT_EQ(shown[1].second, "");
}
