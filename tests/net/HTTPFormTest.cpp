/*
 * Tests the HTTPForm transfer window, both alone and while the network code drives it. A global
 * environment creates one offscreen QApplication before any test runs and destroys it afterwards.
 * The standalone tests check the fixed layout, the status texts, and the progress text and bar.
 * The transfer tests give the network object a window factory and run downloads against a
 * NetFixture's loopback server. They check that the window is modal during a transfer, hidden
 * afterwards even after a failure, and that its cancel button aborts a stalled download.
 */
#include "net/qt/HTTPForm.h"
#include "NetTestSupport.h"
#include "foundation/TextCodec.h"
#include "net/qt/HTTPFormFactory.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vorel;
using namespace vorel::test;

namespace {

// Owns the application object and ends it before static destruction starts.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Set before QApplication is built, so no display is needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setApplicationName(QStringLiteral("Vorel"));
    }
    void TearDown() override { app_.reset(); }

private:
    // Qt keeps references to argc and argv, so they are members that live as long as app_.
    int argc_ = 1;
    char name_[24] = "vorel_net_qt_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// gtest takes ownership of the released environment and calls SetUp before the first test.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(std::make_unique<QtEnvironment>().release());

void App() {
    // Fails the calling test when the environment has not created the application.
    ASSERT_NE(QApplication::instance(), nullptr);
}

QString Q(std::string_view utf8) {
    // Passing the length means the view need not be NUL-terminated.
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Opens real forms and notes what they show after every report.
class WatchingFactory : public TransferWindowFactory {
public:
    // Forwards every report to the real form. After each progress report it records the label
    // text, the bar value, and whether the form is the visible active modal widget.
    struct Watch : TransferProgress {
        Watch(std::unique_ptr<TransferProgress> inner, WatchingFactory& owner)
            : form(std::move(inner)), factory(owner) {}
        void ShowStatus(uint32_t code) override { form->ShowStatus(code); }
        void ShowDownloadProgress(int64_t received, int64_t total) override {
            form->ShowDownloadProgress(received, total);
            Note();
        }
        void ShowUploadProgress(int64_t sent, int64_t total) override {
            form->ShowUploadProgress(sent, total);
            Note();
        }
        void Note() {
            auto* shown = static_cast<HTTPForm*>(form.get());
            factory.texts.push_back(shown->ProgressLabel()->text());
            factory.bars.push_back(shown->ProgressBar()->value());
            // Overwritten on each report, so it holds the state at the last report.
            factory.modal = QApplication::activeModalWidget() == shown && shown->isVisible();
        }
        std::unique_ptr<TransferProgress> form;
        WatchingFactory& factory;
    };
    std::unique_ptr<TransferProgress> Open(std::string_view task) override {
        return std::make_unique<Watch>(real.Open(task), *this);
    }
    HTTPFormFactory real;
    std::vector<QString> texts;
    std::vector<int> bars;
    bool modal = false;
};

} // namespace

TEST(HTTPForm, FixedWindowThatTheUserCannotClose) {
    App();
    HTTPForm form(Local("下载音频文件"));
    form.show();
    EXPECT_EQ(form.size(), QSize(450, 270));
    // Equal minimum and maximum sizes make the window non-resizable.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.windowTitle(), Q("Vorel - 下载信息"));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(form.TaskLabel()->text(), Q("下载音频文件"));
    EXPECT_EQ(form.TaskLabel()->pos(), QPoint(68, 44));
    EXPECT_EQ(form.StatusLabel()->text(), QString());
    EXPECT_EQ(form.ProgressBar()->value(), 0);
    EXPECT_EQ(form.ProgressBar()->geometry().topLeft(), QPoint(10, 102));
    EXPECT_EQ(form.ProgressBar()->width(), 400);
    EXPECT_EQ(form.ProgressLabel()->text(), QString());
    form.close();
    // close() is refused, so the form stays visible.
    EXPECT_TRUE(form.isVisible());
}

TEST(HTTPForm, StatusTexts) {
    App();
    HTTPForm form("t");
    // An unlisted code falls back to a text ending in its decimal value, so 0x1000 shows 4096.
    const std::vector<std::pair<uint32_t, const char*>> cases = {
        {0x1, "查询服务器IP地址"},
        {0x20000, "接收的响应头有效"},
        {0x1000, "不明状态: 4096"},
    };
    for (const auto& [code, text] : cases) {
        form.ShowStatus(code);
        EXPECT_EQ(form.StatusLabel()->text(), Q(text));
    }
}

TEST(HTTPForm, ByteCountsAndBar) {
    App();
    HTTPForm form("t");
    form.ShowDownloadProgress(1536, 0);
    // Counts are shown in units of 1024 with two decimals (1536 gives 1.50), and a total of 0
    // leaves the bar at 0.
    EXPECT_EQ(form.ProgressLabel()->text(), Q("已下载 1.50K 字节，共 0.00K 字节"));
    EXPECT_EQ(form.ProgressBar()->value(), 0);
    form.ShowUploadProgress(512, 2048);
    EXPECT_EQ(form.ProgressLabel()->text(), Q("已发送 0.50K 字节，共 2.00K 字节"));
    EXPECT_EQ(form.ProgressBar()->value(), 25);
    form.ShowDownloadProgress(2047, 2048);
    // 2047 / 2048 is 99.95 %, which is truncated to 99 rather than rounded to 100.
    EXPECT_EQ(form.ProgressBar()->value(), 99);
}

TEST(HTTPForm, ShownModallyDuringATransferAndGoneAfter) {
    App();
    NetFixture fixture;
    WatchingFactory windows;
    fixture.net.SetTransferWindows(&windows);
    // Without Content-Length the total stays unknown. Sending in 8192-byte pieces produces several
    // progress reports, each expected to show a total of 0 and an empty bar.
    fixture.server.Script({LoopbackServer::Ok(Compressed(std::string(300000, 'q')), false),
                           LoopbackServer::Ending::Close, 0, 8192});
    MemoryStreamClass file;
    fixture.net.DownloadByID(Local("下载复读信息"), "20", "1", "../../db/V1/", file);
    ASSERT_FALSE(windows.texts.empty());
    EXPECT_TRUE(windows.modal);
    for (const QString& text : windows.texts)
        EXPECT_TRUE(text.endsWith(Q("共 0.00K 字节"))) << text.toStdString();
    for (const int bar : windows.bars)
        EXPECT_EQ(bar, 0);
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<HTTPForm*>(widget) != nullptr && widget->isVisible());

    // Also after a failure.
    fixture.server.Script({LoopbackServer::Ok("1 Missing")});
    // A reply body of "1 Missing" must raise "Missing" and still leave no window visible.
    EXPECT_EQ(Raised([&] { fixture.net.DownloadByID("t", "20", "1", "p", file); }), "Missing");
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<HTTPForm*>(widget) != nullptr && widget->isVisible());
}

// The "取消" button ends a transfer whose server has gone quiet: the window
// keeps handling input meanwhile, the transfer raises, the window goes and
// the destination keeps what it held.
TEST(HTTPForm, CancelButtonAbortsATransferAndKeepsThePreviousContents) {
    App();
    NetFixture fixture;
    HTTPFormFactory windows;
    fixture.net.SetTransferWindows(&windows);
    const std::string file = Compressed(std::string(300000, 'q'));
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file.size()) + "\r\n\r\n";
    // The server sends the head and the first 100 body bytes, then goes silent, so the download
    // waits until it is cancelled.
    fixture.server.Script({head + file, LoopbackServer::Ending::Stall, head.size() + 100});
    QString caption;
    // Fires only if the event loop keeps running during the blocked download. It records the
    // caption and clicks cancel on each visible form.
    QTimer::singleShot(300, [&caption] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<HTTPForm*>(widget); form && form->isVisible()) {
                caption = form->CancelButton()->text();
                form->CancelButton()->click();
            }
    });
    MemoryStreamClass destination;
    destination.WriteText("previous lesson");
    EXPECT_EQ(Raised([&] {
                  fixture.net.DownloadByID(Local("下载音频文件"), "30", "1", "../../db/",
                                           destination);
              }),
              Local("传输已取消"));
    EXPECT_EQ(caption, Q("取消"));
    EXPECT_EQ(Contents(destination), "previous lesson");
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<HTTPForm*>(widget) != nullptr && widget->isVisible());
    // The same fixture must still answer a later request after the cancel.
    fixture.Answer("0 1");
    EXPECT_TRUE(fixture.net.CheckRights("1"));
}
