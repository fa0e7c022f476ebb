/*
 * Runs the probe program in separate processes against a shared lock directory and reads the one
 * line each process answers, "first" or "second". Probe owns the pipes and the child process: its
 * destructor closes the child's stdin, kills the child if it was not waited for, reaps it and
 * closes the read end. The tests check that exactly one of two processes started together becomes
 * first, that a killed or released holder lets the next one in, and that a planted link or a file
 * owned by someone else never blocks the program.
 */
#include "foundation/SingleInstance.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using vorel::SingleInstance;
using vorel::test::TempDir;

namespace {

// One run of the probe program in its own process.
class Probe {
public:
    explicit Probe(const std::string& lockDirectory) {
        // in carries the parent's writes to the child's stdin, and out carries the child's stdout
        // back to the parent.
        int in[2], out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child closes the parent's ends of both pipes.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = VOREL_INSTANCE_PROBE;
        // argv[0] is the probe's path and argv[1] the lock directory.
        char* argv[] = {program.data(), const_cast<char*>(lockDirectory.c_str()), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Probe() {
        CloseStdin();
        // A child that was already waited for has pid_ −1, so it is neither killed nor reaped a
        // second time.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        ::close(stdout_);
    }

    std::string Answer() {
        std::string line;
        char c;
        // Reads 1 byte at a time up to the newline, or up to end of file if the child exits first.
        // The newline is not returned, and a child that never answers gives "".
        while (::read(stdout_, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    void CloseStdin() {
        if (stdin_ >= 0)
            ::close(stdin_);
        stdin_ = -1;
    }
    void Kill() { ::kill(pid_, SIGKILL); }
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // Resetting pid_ after reaping keeps the destructor from signalling or waiting on the
        // process again.
        pid_ = -1;
        return status;
    }
    bool Running() const {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child has not yet exited.
        return ::waitpid(pid_, &status, WNOHANG) == 0;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
};

} // namespace

TEST(SingleInstance, TwoProcessesStartedTogetherGiveExactlyOneFirst) {
    TempDir dir;
    // Starting the two processes together races them for the lock, so five rounds give the race
    // more than one chance to show a second winner.
    for (int round = 0; round < 5; ++round) {
        Probe a(dir.Path().string());
        Probe b(dir.Path().string());
        const std::string answers[] = {a.Answer(), b.Answer()};
        EXPECT_EQ((answers[0] == "first") + (answers[1] == "first"), 1);
        EXPECT_EQ((answers[0] == "second") + (answers[1] == "second"), 1);
    }
}

TEST(SingleInstance, KilledFirstInstanceDoesNotLockTheUserOut) {
    TempDir dir;
    Probe first(dir.Path().string());
    ASSERT_EQ(first.Answer(), "first");
    // After the holder is killed and reaped, its lock must be gone, so the next process is first
    // again.
    first.Kill();
    first.Wait();
    Probe next(dir.Path().string());
    EXPECT_EQ(next.Answer(), "first");
}

TEST(SingleInstance, SecondInstanceLeavesTheFirstRunningAndHolding) {
    TempDir dir;
    Probe first(dir.Path().string());
    ASSERT_EQ(first.Answer(), "first");
    {
        Probe second(dir.Path().string());
        EXPECT_EQ(second.Answer(), "second");
        // The second process exits on its own rather than hanging, and the first one keeps running
        // afterwards.
        EXPECT_TRUE(WIFEXITED(second.Wait()));
    }
    EXPECT_TRUE(first.Running());
    SingleInstance inProcess(SingleInstance::kName, dir.Path().string());
    // The first probe's hold is also seen inside the test's own process.
    EXPECT_FALSE(inProcess.IsFirstInstance());
}

TEST(SingleInstance, ReleaseLetsTheNextInstanceIn) {
    TempDir dir;
    SingleInstance first(SingleInstance::kName, dir.Path().string());
    ASSERT_TRUE(first.IsFirstInstance());
    EXPECT_EQ(Probe(dir.Path().string()).Answer(), "second");
    first.Release();
    // The second Release must do no harm, and after it the next probe takes the lock.
    first.Release();
    Probe after(dir.Path().string());
    EXPECT_EQ(after.Answer(), "first");
}

TEST(SingleInstance, UncreatableSemaphoreCountsAsFirstInstance) {
    // An instance whose lock cannot be created in the missing directory still counts as first.
    SingleInstance instance(SingleInstance::kName, "/nonexistent/directory/for/vorel");
    EXPECT_TRUE(instance.IsFirstInstance());
    instance.Release();
}

// The lock file sits in a place others may write to when there is no runtime
// directory: a link planted there is not followed, and a file that belongs to
// another user neither blocks the program nor gets locked.
TEST(SingleInstance, PlantedLinkOrForeignFileDoesNotBlock) {
    TempDir dir;
    const std::string lock = dir.File(std::string(SingleInstance::kName) + ".lock");
    const std::string target = dir.File("target");
    { std::ofstream(target) << "x"; }
    // The lock name is a symbolic link to a plain file.
    ASSERT_EQ(::symlink(target.c_str(), lock.c_str()), 0);
    {
        SingleInstance instance(SingleInstance::kName, dir.Path().string());
        EXPECT_TRUE(instance.IsFirstInstance());
        const int fd = ::open(target.c_str(), O_RDWR);
        // If the link had been followed, the target would already be locked and this non-blocking
        // flock would fail.
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the link's target was locked";
        ::close(fd);
    }
    // The rest of the test needs root for fchown. Without root it is skipped, and the checks on
    // the link still count.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a file to another user needs root";
    ASSERT_EQ(::unlink(lock.c_str()), 0);
    const int foreign = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(foreign, 0);
    // The replacement lock file belongs to another owner and is held under an exclusive lock, yet
    // the new instance must still count as first.
    ASSERT_EQ(::fchown(foreign, 4242, 4242), 0);
    ASSERT_EQ(::flock(foreign, LOCK_EX | LOCK_NB), 0);
    SingleInstance instance(SingleInstance::kName, dir.Path().string());
    EXPECT_TRUE(instance.IsFirstInstance());
    ::close(foreign);
}
