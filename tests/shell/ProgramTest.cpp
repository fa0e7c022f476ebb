/*
 * Tests the program's start and end, and the main form's set-up, mostly by calling Program::Run
 * and LearnForm in this process against temporary folders and a closed port as the server root, so
 * that no request ever reaches a server. Results are read from recorded message boxes, from texts
 * caught by the application's error display, from files left in the folders and from the state of
 * a flock lock file. Two tests start the built program as a child process instead: one spawns it
 * and ends it with SIGTERM, the other reads --version, --help and a bad option through popen.
 * Error displays that write into locals are reset to a no-op after each run.
 */
#include "shell/qt/Program.h"
#include "audio/TWMIn.h"
#include "foundation/SingleInstance.h"
#include "foundation/TextCodec.h"
#include "objectdb/ObjectDBMSClass.h"
#include "objectdb/ProgramDatabase.h"
#include "shell/ProgramPlace.h"
#include "shell/qt/LearnForm.h"
#include "shell/qt/ProgramObjects.h"
#include "shell/qt/VorelApplication.h"
#include "support/ClosedPort.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vorel;
using vorel::test::ClosedPort;
using vorel::test::RecordingMessageHelpers;
using vorel::test::TempDir;

namespace {

// The cast assumes that the running QApplication is a VorelApplication.
VorelApplication& App() {
    return *static_cast<VorelApplication*>(QApplication::instance());
}

// Replaces the start-up with a counter, so the scheduling of PostStartUp can be checked without
// dialogs or the network.
class CountingForm : public LearnForm {
public:
    using LearnForm::LearnForm;
    int startUps = 0;

protected:
    void StartUp() override { ++startUps; }
};

// Same probe as in the lock test: a non-blocking exclusive flock on a second descriptor fails
// while another open file description holds the lock; a missing file reads as free.
bool LockHeldByAnother(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

} // namespace

TEST(Program, SecondInstanceShowsItsMessageAndEndsAfterRemovingTheStarter) {
    TempDir programDir, lockDir;
    ClosedPort noServer;
    // A leftover Starter file in the program folder, which the second instance has to remove.
    std::ofstream(programDir.File("Starter")) << "left over";
    // This process takes the lock first, so the SingleInstance inside Run finds the lock taken and
    // acts as a second instance.
    SingleInstance first(SingleInstance::kName, lockDir.Path().string());
    ASSERT_TRUE(first.IsFirstInstance());

    RecordingMessageHelpers boxes;
    EXPECT_EQ(
        Program::Run(App(), {programDir.Path().string(), lockDir.Path().string(), noServer.Root()}),
        0);

    // Exactly one box, of the Message kind.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, RecordingMessageHelpers::Kind::Message);
    EXPECT_EQ(boxes.boxes[0].text, Local("程序已经运行"));
    EXPECT_FALSE(std::filesystem::exists(programDir.File("Starter")));
    // The program folder must be empty afterwards: the second instance leaves no database and no
    // other file behind.
    EXPECT_TRUE(std::filesystem::is_empty(programDir.Path()));
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST(LearnForm, OpensMaximisedWithTheApplicationTitle) {
    // The form's title comes from the application title set here.
    VorelApplication::SetTitle(QString::fromUtf8(Program::kTitle));
    TempDir programDir;
    ClosedPort noServer;
    ProgramObjects objects(noServer.Root());
    LearnForm form(objects, programDir.Path().string());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Vorel"));
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
}

TEST(LearnForm, ThePostedStartUpRunsOnTheNextTurnOnce) {
    TempDir programDir;
    ClosedPort noServer;
    ProgramObjects objects(noServer.Root());
    CountingForm form(objects, programDir.Path().string());
    // PostStartUp only queues the start-up; the count must still be 0 right after the call.
    form.PostStartUp();
    EXPECT_EQ(form.startUps, 0);
    // One pass of the event loop runs it, and a second pass shows it is not queued again.
    QCoreApplication::processEvents();
    EXPECT_EQ(form.startUps, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.startUps, 1);
}

TEST(LearnForm, LoopCountSurvivesARestartInOneConfigurationRow) {
    TempDir programDir;
    ClosedPort noServer;
    const std::string dir = programDir.Path().string();
    {
        ProgramObjects objects(noServer.Root());
        LearnForm form(objects, dir);
        // Without a stored row the input keeps its own initial count, and
        // the form shows that count.
        EXPECT_EQ(form.LoopCount(), 1);
        EXPECT_EQ(objects.AudioIn().LoopCount(), 1);
        // Sets the count to 5 before the block ends; the restarts below must read it back.
        form.SetLoopCount(5);
    }
    // A database file of at least 4096 bytes is required.
    EXPECT_GE(std::filesystem::file_size(programDir.File("Vorel.xDB")), 4096u);
    // Two restarts show that reading the stored row at start leaves it at 5 rather than resetting
    // it.
    for (int restart = 0; restart < 2; ++restart) {
        ProgramObjects objects(noServer.Root());
        LearnForm form(objects, dir);
        EXPECT_EQ(form.LoopCount(), 5);
        EXPECT_EQ(objects.AudioIn().LoopCount(), 5);
    }
    // The database is read directly, without a form, to confirm the stored value.
    ObjectDBMSClass check;
    ProgramDatabase database(check);
    database.Open(dir);
    EXPECT_EQ(database.ReadLoopCount(), 5);
}

TEST(Program, DatabaseThatCannotBeOpenedEndsTheProgramWithItsMessage) {
    TempDir programDir, lockDir;
    ClosedPort noServer;
    const std::string databaseName = programDir.File("Vorel.xDB");
    // A directory at the database's path makes opening the database fail.
    std::filesystem::create_directory(databaseName);
    std::vector<std::string> shown;
    App().SetErrorDisplay([&](const std::string& text) { shown.push_back(text); });
    EXPECT_EQ(
        Program::Run(App(), {programDir.Path().string(), lockDir.Path().string(), noServer.Root()}),
        1);
    App().SetErrorDisplay([](const std::string&) {});
    ASSERT_EQ(shown.size(), 1u);
    // The message is the prefix, the full path and a final period.
    EXPECT_EQ(shown[0], Local("访问文件出错:") + databaseName + ".");
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST(Program, MissingSoundDeviceEndsTheProgramBeforeAnyWindow) {
    TempDir programDir, lockDir;
    ClosedPort noServer;
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    // The old SDL_AUDIODRIVER is kept, because setenv changes the environment of the whole test
    // process, and later tests need it back.
    const std::optional<std::string> previous =
        driver ? std::optional<std::string>(driver) : std::nullopt;
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::vector<std::string> shown;
    App().SetErrorDisplay([&](const std::string& text) { shown.push_back(text); });
    const int code =
        Program::Run(App(), {programDir.Path().string(), lockDir.Path().string(), noServer.Root()});
    // Reset before the ASSERTs, so that an early return cannot leave the display writing into a
    // dead vector.
    App().SetErrorDisplay([](const std::string&) {});
    if (previous)
        ::setenv("SDL_AUDIODRIVER", previous->c_str(), 1);
    else
        ::unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(code, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Failed to create DirectSound device.");
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    // The audio failure comes before the database and the lock are created, so neither file
    // exists.
    EXPECT_FALSE(std::filesystem::exists(programDir.File("Vorel.xDB")));
    EXPECT_FALSE(std::filesystem::exists(lockDir.File("Vorel.lock")));
}

TEST(Program, StartsAsFirstInstanceAndEndsInOrderOnSigterm) {
    TempDir programDir, lockDir;
    ClosedPort noServer;
    const auto program = programDir.Path() / "VorelX";
    // The program is copied into a writable temporary folder, so the database it writes lands in
    // programDir.
    std::filesystem::copy_file(VOREL_PROGRAM, program);
    std::string path = program.string();
    std::string runtime = "XDG_RUNTIME_DIR=" + lockDir.Path().string();
    std::string platform = "QT_QPA_PLATFORM=offscreen";
    std::string audio = "SDL_AUDIODRIVER=dummy";
    std::string root = noServer.Root();
    char* argv[] = {path.data(), root.data(), nullptr};
    // The child gets only these variables: the lock folder through XDG_RUNTIME_DIR, the offscreen
    // platform and the dummy audio driver.
    char* envp[] = {runtime.data(), platform.data(), audio.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp), 0);

    const std::string lock = lockDir.File("Vorel.lock");
    bool started = false;
    // Up to 1000 polls, 10 ms apart, give the child about ten seconds to take the lock.
    for (int i = 0; i < 1000 && !started; ++i) {
        started = LockHeldByAnother(lock);
        if (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(started);
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child must exit normally, not be killed by the signal, with code 0, having released the
    // lock and written its database.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(LockHeldByAnother(lock));
    EXPECT_GE(std::filesystem::file_size(programDir.File("Vorel.xDB")), 4096u);
}

namespace {

struct ProgramOutput {
    std::string text;
    // Stays -1 if popen fails or the child ends without a normal exit.
    int exitCode = -1;
};

// Runs VorelX without any display: --help and --version must not need one.
ProgramOutput RunProgram(const std::string& arguments) {
    // env -u removes the display variables; the program path is single-quoted, and 2>&1 puts
    // standard error into the captured text.
    const std::string command = "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY '" +
                                std::string(VOREL_VORELX) + "' " + arguments + " 2>&1";
    ProgramOutput result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    // Reads in 4096-byte chunks until fread returns 0.
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        result.text.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

TEST(VorelX, VersionHelpAndBadArgumentsAnswerOnTheTerminal) {
    const ProgramOutput version = RunProgram("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.text, "VorelX 0.1.31-309\n");

    const ProgramOutput help = RunProgram("--help");
    EXPECT_EQ(help.exitCode, 0);
    // rfind with a start position of 0 equals 0 only when the help text begins with this usage
    // line.
    EXPECT_EQ(help.text.rfind("用法：VorelX [选项] [课程文件]\n", 0), 0u) << help.text;

    // Refused after Qt took its own options, before any window.
    const ProgramOutput wrong = RunProgram("-platform offscreen --frobnicate");
    // Exit code 2 marks an unknown option.
    EXPECT_EQ(wrong.exitCode, 2);
    // Qt may add its own notes on standard error.
    EXPECT_NE(wrong.text.find("VorelX: 未知选项：--frobnicate\n用 VorelX --help 查看用法。\n"),
              std::string::npos)
        << wrong.text;
}

namespace {

// Exposes the protected CheckVersion, so the test can call it directly.
class InstalledForm : public LearnForm {
public:
    using LearnForm::CheckVersion;
    using LearnForm::LearnForm;
};

} // namespace

TEST(LearnForm, InstalledProgramKeepsItsDatabaseInTheDataFolderAndOffersNoUpdate) {
    TempDir programDir, dataDir;
    ClosedPort noServer;
    RecordingMessageHelpers boxes;
    ProgramObjects objects(noServer.Root());
    // A separate data folder and selfUpdating false describe an installed program.
    InstalledForm form(objects, ProgramPlace{programDir.Path().string(), dataDir.Path().string(),
                                             /*selfUpdating=*/false});
    form.SetLoopCount(3);
    EXPECT_FALSE(form.CheckVersionItem()->isVisible());
    // No request, no box: the check ends before the network.
    EXPECT_FALSE(form.CheckVersion(true));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(std::filesystem::exists(dataDir.File("Vorel.xDB")));
    // The database goes to the data folder only; the program folder stays empty.
    EXPECT_TRUE(std::filesystem::is_empty(programDir.Path()));
}

TEST(LearnForm, SelfUpdatingProgramOffersTheUpdateMenu) {
    TempDir programDir;
    ClosedPort noServer;
    ProgramObjects objects(noServer.Root());
    // Built with a plain path, the form treats the program folder as both program and data folder,
    // and it offers the update item.
    LearnForm form(objects, programDir.Path().string());
    EXPECT_TRUE(form.CheckVersionItem()->isVisible());
    EXPECT_TRUE(std::filesystem::exists(programDir.File("Vorel.xDB")));
}

// No server at the start: one notice in Chinese, no error box, no login
// dialog; the window goes on with its local lessons. An installed program,
// which checks for no update, finds it out before its login just the same.
TEST(Program, StartUpWithoutAServerSaysSoOnceAndGoesOn) {
    for (const bool selfUpdating : {true, false}) {
        SCOPED_TRACE(selfUpdating ? "self-updating" : "installed");
        TempDir programDir, dataDir;
        ClosedPort noServer;
        ProgramObjects objects(noServer.Root());
        // A self-updating program keeps its data in the program folder; an installed one uses
        // dataDir.
        LearnForm form(objects, ProgramPlace{programDir.Path().string(),
                                             (selfUpdating ? programDir : dataDir).Path().string(),
                                             selfUpdating});
        test::RecordingMessageHelpers helpers;
        std::vector<std::string> errors;
        App().SetErrorDisplay([&](const std::string& text) { errors.push_back(text); });
        int dialogs = 0;
        QTimer closer; // a dialog that should not be there must not hang the test
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++dialogs;
                modal->close();
            }
        });
        // The timer fires inside the event loop of any modal dialog the start-up opens, closing it
        // and counting it.
        closer.start(50);
        form.PostStartUp();
        // Delivers the posted start-up to the form at once, so the whole start-up runs within this
        // call.
        QCoreApplication::sendPostedEvents(&form);
        closer.stop();
        App().SetErrorDisplay([](const std::string&) {});
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_EQ(dialogs, 0);
        ASSERT_EQ(helpers.boxes.size(), 1u);
        EXPECT_EQ(helpers.boxes[0].kind, test::RecordingMessageHelpers::Kind::Info);
        // The notice names the closed port's number, so the text is built from noServer.Port().
        EXPECT_EQ(helpers.boxes[0].text,
                  Local("无法连接服务器 127.0.0.1:") + std::to_string(noServer.Port()) +
                      Local("，请检查网络或稍后再试。\n本地课程仍可照常使用；服务器恢复后，可点击"
                            "“重新登录”登录。"));
        // The login button stays enabled, so the user can try again later.
        EXPECT_TRUE(form.LoginButton()->isEnabled());
        EXPECT_FALSE(form.HasLoggedIn());
    }
}
