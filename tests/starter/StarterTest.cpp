#include "foundation/SingleInstance.h"
#include "starter/StarterNames.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vorel;
using namespace vorel::test;
namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, fs::perms::owner_all);
}

// A folder with program files that are scripts: when started, each notes
// its name and whether the single-instance lock was free at that moment.
struct Installation {
    TempDir folder;
    fs::path lockDirectory = folder.Path() / "lock";

    Installation() { fs::create_directory(lockDirectory); }

    std::string Program(const std::string& name) const {
        return "#!/bin/sh\n'" VOREL_INSTANCE_PROBE "' '" + lockDirectory.string() +
               "' </dev/null >started.tmp\necho " + name +
               " >>started.tmp\nmv started.tmp started\n";
    }
    void Put(const char* file, const std::string& name) const {
        Write(folder.Path() / file, Program(name));
    }
    std::string Holds(const char* file) const {
        const fs::path path = folder.Path() / file;
        return fs::exists(path) ? Read(path) : "<missing>";
    }
    // Runs the Starter in the folder and waits until it exits.
    int RunStarter() const {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(folder.Path().c_str()) != 0)
                ::_exit(126);
            ::setenv("XDG_RUNTIME_DIR", lockDirectory.c_str(), 1);
            ::execl(VOREL_STARTER, VOREL_STARTER, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // What the started program noted, once it has run (empty after 10 s).
    std::string Started() const {
        const fs::path marker = folder.Path() / "started";
        for (int i = 0; i < 200 && !fs::exists(marker); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return fs::exists(marker) ? Read(marker) : "";
    }
};

} // namespace

TEST(Starter, SwapsAndStartsTheNewProgramAtOnceWhenNothingRuns) {
    Installation install;
    install.Put(StarterNames::kProgram, "old");
    install.Put(StarterNames::kNewProgram, "new");
    EXPECT_EQ(install.RunStarter(), 0);
    EXPECT_EQ(install.Holds(StarterNames::kProgram), install.Program("new"));
    EXPECT_EQ(install.Holds(StarterNames::kBackup), install.Program("old"));
    EXPECT_EQ(install.Holds(StarterNames::kNewProgram), "<missing>");
    EXPECT_EQ(install.Started(), "first\nnew\n");
}

TEST(Starter, WaitsForTheProgramToLetGoOfTheLock) {
    Installation install;
    install.Put(StarterNames::kProgram, "old");
    install.Put(StarterNames::kNewProgram, "new");
    auto holder =
        std::make_unique<SingleInstance>(SingleInstance::kName, install.lockDirectory.string());
    ASSERT_TRUE(holder->IsFirstInstance());
    std::string whileHeld;
    std::thread program([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        whileHeld = install.Holds(StarterNames::kProgram);
        holder.reset();
    });
    EXPECT_EQ(install.RunStarter(), 0);
    program.join();
    EXPECT_EQ(whileHeld, install.Program("old"));
    EXPECT_EQ(install.Holds(StarterNames::kProgram), install.Program("new"));
    // The Starter let go of the lock before it started the new program.
    EXPECT_EQ(install.Started(), "first\nnew\n");
}

TEST(Starter, GivesUpWaitingOnAProgramThatNeverEnds) {
    Installation install;
    install.Put(StarterNames::kProgram, "old");
    install.Put(StarterNames::kNewProgram, "new");
    SingleInstance holder(SingleInstance::kName, install.lockDirectory.string());
    ASSERT_TRUE(holder.IsFirstInstance());
    EXPECT_EQ(install.RunStarter(), 0);
    EXPECT_EQ(install.Holds(StarterNames::kProgram), install.Program("new"));
    EXPECT_EQ(install.Started(), "second\nnew\n");
}

TEST(Starter, AlwaysLeavesAWorkingProgram) {
    struct Case {
        const char* name;
        bool withNew;
        const char* backupBefore; // nullptr: none; "dir": a folder in the way
        const char* programAfter;
        const char* backupAfter;
        const char* started;
    };
    const Case cases[] = {
        {"missing new program", false, nullptr, "old", nullptr, "old"},
        {"backup of an earlier update is replaced", true, "older", "new", "old", "new"},
        {"backup name blocked: old program kept", true, "dir", "old", nullptr, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation install;
        install.Put(StarterNames::kProgram, "old");
        if (c.withNew)
            install.Put(StarterNames::kNewProgram, "new");
        if (c.backupBefore && std::string(c.backupBefore) == "dir") {
            fs::create_directories(install.folder.Path() / StarterNames::kBackup / "inside");
        } else if (c.backupBefore) {
            install.Put(StarterNames::kBackup, c.backupBefore);
        }
        EXPECT_EQ(install.RunStarter(), 0);
        EXPECT_EQ(install.Holds(StarterNames::kProgram), install.Program(c.programAfter));
        if (c.backupAfter) {
            EXPECT_EQ(install.Holds(StarterNames::kBackup), install.Program(c.backupAfter));
        }
        EXPECT_EQ(install.Started(), std::string("first\n") + c.started + "\n");
    }
}
