/*
 * Runs Program::Run to its end inside the test process, with temporary program and lock folders
 * and a closed port as the server root, and steers it from a QTimer that polls the top-level
 * widgets every 20 ms. The timer waits until a visible LearnForm stands alone, with no modal box
 * and no other visible window, and then closes it so that the event loop ends and Run returns. The
 * checks read the lock through a fresh descriptor with a non-blocking flock, record the window
 * title when the form is first seen, and collect the texts passed to the application's error
 * display.
 */
#include "AudioTestSupport.h"
#include "shell/qt/LearnForm.h"
#include "shell/qt/Program.h"
#include "shell/qt/VorelApplication.h"
#include "support/ClosedPort.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"

#include <QTimer>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace vorel;

namespace {

// Opens a second descriptor on the lock file and tries a non-blocking exclusive flock. flock locks
// belong to the open file description, so the attempt also fails against a lock that another
// descriptor in this same process holds. A lock file that is missing reads as free.
bool HeldByAnother(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    // If the try succeeds, close releases the lock again, so the probe never keeps the lock it
    // tested.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// The main window once it is up and alone: no modal box, and no other
// window (a transfer window of the start-up) beside it, so that closing it
// ends the loop; null until then.
LearnForm* LoneMainWindow() {
    // The existing comment covers the reason; any modal box, whatever it asks, makes the whole
    // result null.
    if (QApplication::activeModalWidget())
        return nullptr;
    LearnForm* form = nullptr;
    // Hidden top-level widgets are skipped, so widgets that have been built but are not shown do
    // not count.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        auto* candidate = qobject_cast<LearnForm*>(widget);
        // A visible widget that is not a LearnForm, or a second visible LearnForm, both mean the
        // main window is not alone.
        if (!candidate || form)
            return nullptr;
        form = candidate;
    }
    return form;
}

} // namespace

// A Starter waiting on the lock starts the new program, which opens
// Vorel.xDB: the lock must outlast the windows and the database.
TEST(Program, SingleInstanceLockIsReleasedOnlyAfterTheWindowsAreGone) {
    // programDir becomes the program folder, where the database goes, and lockDir holds
    // Vorel.lock.
    test::TempDir programDir, lockDir;
    // The start-up's version check fails at once: no server of the build's
    // address can open a login dialog that nobody answers.
    test::ClosedPort noServer;
    // Collects the message boxes the program asks for during Run.
    test::RecordingMessageHelpers boxes;
    // The cast assumes that the running QApplication is a VorelApplication.
    auto& application = *static_cast<VorelApplication*>(QApplication::instance());
    // Error texts from the start-up are dropped, so they cannot stop the test.
    application.SetErrorDisplay([](const std::string&) {});
    const std::string lock = lockDir.File("Vorel.lock");
    // Set only from the destroyed handler; it stays false if the lone form is never found.
    bool heldAtWindowEnd = false;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        LearnForm* form = LoneMainWindow();
        if (!form)
            return;
        // Stopped before close, so the timer cannot fire again against a form that is being torn
        // down.
        closer.stop();
        // Samples the lock at the moment the form object is destroyed, not when Run returns, so
        // the check covers the interval between the window's end and the lock's release.
        QObject::connect(form, &QObject::destroyed, [&] { heldAtWindowEnd = HeldByAnother(lock); });
        form->close();
    });
    closer.start();
    // Places are the program folder, the lock folder and the server root, in that order; an exit
    // code of 0 means a normal end.
    EXPECT_EQ(Program::Run(application,
                           {programDir.Path().string(), lockDir.Path().string(), noServer.Root()}),
              0);
    EXPECT_TRUE(heldAtWindowEnd);
    // By the time Run returns, nothing may hold the lock any more.
    EXPECT_FALSE(HeldByAnother(lock));
}

// "VorelX FILE" from a file manager: the lesson is open when the window
// comes up, before the start-up's questions.
TEST(Program, LessonFileFromTheCommandLineOpensAsALocalLesson) {
    test::TempDir programDir, lockDir, lessonDir;
    test::ClosedPort noServer;
    const std::string mp3 = lessonDir.File("课文.mp3");
    // A fixture mp3 is copied under a non-ASCII file name, so the title check also covers how such
    // names are decoded.
    std::filesystem::copy_file(test::AudioFixturePath("cbr48-mono.mp3"), mp3);
    test::RecordingMessageHelpers boxes;
    auto& application = *static_cast<VorelApplication*>(QApplication::instance());
    application.SetErrorDisplay([](const std::string&) {});
    QString titleAtFirstSight;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<LearnForm*>(widget);
            if (!form || !form->isVisible())
                continue;
            // The title is taken at the form's first visible moment, even while a modal start-up
            // box is still up; this shows that the lesson was loaded before the questions.
            if (titleAtFirstSight.isEmpty())
                titleAtFirstSight = form->windowTitle();
            // The form is closed only once no modal box and no other visible window remain, so the
            // loop can end.
            if (QApplication::activeModalWidget())
                continue;
            const QWidgetList windows = QApplication::topLevelWidgets();
            if (std::any_of(windows.begin(), windows.end(),
                            [form](QWidget* other) { return other != form && other->isVisible(); }))
                continue;
            closer.stop();
            form->close();
        }
    });
    closer.start();
    Program::Places places{programDir.Path().string(), lockDir.Path().string(), noServer.Root()};
    // lessonFile is set after the three folders, as the command line's lesson argument.
    places.lessonFile = mp3;
    EXPECT_EQ(Program::Run(application, places), 0);
    // The title is the application title, " - ", and the file name without its .mp3 extension.
    EXPECT_EQ(titleAtFirstSight, QStringLiteral("Vorel - 课文"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.vorel.VorelX"));
}

TEST(Program, LessonFileThatCannotBeOpenedIsToldAndTheProgramGoesOn) {
    test::TempDir programDir, lockDir, lessonDir;
    test::ClosedPort noServer;
    const std::string missing = lessonDir.File("missing.mp3");
    test::RecordingMessageHelpers boxes;
    auto& application = *static_cast<VorelApplication*>(QApplication::instance());
    std::vector<std::string> failures;
    // Failures are captured into a local vector, so the test can look for the file name
    // afterwards.
    application.SetErrorDisplay([&](const std::string& text) { failures.push_back(text); });
    bool formShown = false;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        LearnForm* form = LoneMainWindow();
        if (!form)
            return;
        formShown = true;
        // A lesson that failed to open leaves the plain application title.
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Vorel"));
        closer.stop();
        form->close();
    });
    closer.start();
    Program::Places places{programDir.Path().string(), lockDir.Path().string(), noServer.Root()};
    places.lessonFile = missing;
    EXPECT_EQ(Program::Run(application, places), 0);
    // Reset before the checks, because the installed lambda holds a reference to failures, which
    // ends with this test.
    application.SetErrorDisplay([](const std::string&) {});
    EXPECT_TRUE(formShown);
    // Only one of the texts has to name the file; all of them are printed if none does.
    EXPECT_TRUE(std::any_of(failures.begin(), failures.end(), [](const std::string& text) {
        return text.find("missing.mp3") != std::string::npos;
    })) << testing::PrintToString(failures);
}
