#include "foundation/SingleInstance.h"
#include "starter/StarterNames.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
// The Starter is copied into the folder, as VorelX writes it there, and run
// from another current directory unless told otherwise.
struct Installation {
    TempDir folder;
    TempDir elsewhere;
    fs::path lockDirectory = folder.Path() / "lock";
    fs::path starter = folder.Path() / StarterNames::kStarter;
    fs::path steps = elsewhere.Path() / "steps";

    Installation() {
        fs::create_directory(lockDirectory);
        fs::copy_file(VOREL_STARTER, starter);
    }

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
    // Runs the Starter with its file steps recorded and waits until it exits.
    int RunStarter(bool fromItsFolder = false, bool withoutLinks = false) const {
        const pid_t child = ::fork();
        if (child == 0) {
            const fs::path& from = fromItsFolder ? folder.Path() : elsewhere.Path();
            if (::chdir(from.c_str()) != 0)
                ::_exit(126);
            ::setenv("XDG_RUNTIME_DIR", lockDirectory.c_str(), 1);
            ::setenv("LD_PRELOAD", VOREL_FILE_STEP_RECORDER, 1);
            ::setenv("VOREL_FILE_STEPS", steps.c_str(), 1);
            if (withoutLinks)
                ::setenv("VOREL_FILE_STEPS_FAIL_LINK", "1", 1);
            ::execl(starter.c_str(), starter.c_str(), static_cast<char*>(nullptr));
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
    // The recorded steps, with the folder written as "F".
    std::vector<std::string> Steps() const {
        std::vector<std::string> lines;
        std::istringstream text(fs::exists(steps) ? Read(steps) : "");
        const std::string prefix = fs::canonical(folder.Path()).string();
        for (std::string line; std::getline(text, line);) {
            std::string shown;
            size_t from = 0;
            for (size_t at = line.find(prefix); at != std::string::npos;
                 at = line.find(prefix, from)) {
                shown.append(line, from, at - from).append(1, 'F');
                from = at + prefix.size();
            }
            lines.push_back(shown.append(line, from));
        }
        return lines;
    }
};

// Where the step comes in steps, or -1.
int IndexOf(const std::vector<std::string>& steps, const std::string& step) {
    const auto at = std::find(steps.begin(), steps.end(), step);
    return at == steps.end() ? -1 : static_cast<int>(at - steps.begin());
}

std::string Name(const char* file) {
    std::string name = "F/";
    name.append(file);
    return name;
}

} // namespace

TEST(Starter, SwapsAndStartsTheNewProgramAtOnceWhenNothingRuns) {
    for (const bool fromItsFolder : {false, true}) {
        SCOPED_TRACE(fromItsFolder ? "started in its folder" : "started elsewhere");
        Installation install;
        install.Put(StarterNames::kProgram, "old");
        install.Put(StarterNames::kNewProgram, "new");
        EXPECT_EQ(install.RunStarter(fromItsFolder), 0);
        EXPECT_EQ(install.Holds(StarterNames::kProgram), install.Program("new"));
        EXPECT_EQ(install.Holds(StarterNames::kBackup), install.Program("old"));
        EXPECT_EQ(install.Holds(StarterNames::kNewProgram), "<missing>");
        // The program ran in the Starter's folder, whatever the Starter's own
        // current directory.
        EXPECT_EQ(install.Started(), "first\nnew\n");
        EXPECT_FALSE(fs::exists(install.elsewhere.Path() / "started.tmp"));
    }
}

// A power cut at any moment leaves a whole program under the program's name:
// it is never moved or deleted, the backup is a second name made before one
// rename puts the flushed new program in its place, and the folder is flushed
// before the new program starts.
TEST(Starter, ReplacesTheProgramWithOneRenameAfterTheBackupExists) {
    struct Case {
        const char* name;
        bool withoutLinks;
    };
    for (const Case c : {Case{"hard link", false}, Case{"copy where links fail", true}}) {
        SCOPED_TRACE(c.name);
        Installation install;
        install.Put(StarterNames::kProgram, "old");
        install.Put(StarterNames::kNewProgram, "new");
        install.Put(StarterNames::kBackup, "older");
        EXPECT_EQ(install.RunStarter(false, c.withoutLinks), 0);
        EXPECT_EQ(install.Started(), "first\nnew\n");
        EXPECT_EQ(install.Holds(StarterNames::kBackup), install.Program("old"));

        const std::vector<std::string> steps = install.Steps();
        std::string all;
        for (const std::string& step : steps)
            all += step + "\n";
        SCOPED_TRACE(all);
        const std::string program = Name(StarterNames::kProgram);
        const std::string backup = Name(StarterNames::kBackup);
        const std::string partial = backup + ".partial";
        for (const std::string& step : steps) {
            EXPECT_NE(step.rfind("rename " + program + " ", 0), 0u);
            EXPECT_NE(step, "unlink " + program);
            EXPECT_NE(step, "remove " + program);
        }
        const int linked = IndexOf(steps, "link " + program + " " + partial);
        const int backedUp = IndexOf(steps, "rename " + partial + " " + backup);
        const int swapped =
            IndexOf(steps, "rename " + Name(StarterNames::kNewProgram) + " " + program);
        const int started = IndexOf(steps, "exec " + program);
        ASSERT_GE(linked, 0);
        ASSERT_GE(swapped, 0);
        if (c.withoutLinks) {
            // The copy is on disk before it becomes the backup.
            const int copyFlushed = IndexOf(steps, "fsync " + partial);
            EXPECT_GT(copyFlushed, linked);
            EXPECT_GT(backedUp, copyFlushed);
        }
        EXPECT_GT(backedUp, linked);
        EXPECT_GT(swapped, backedUp);
        EXPECT_GT(IndexOf(steps, "fsync F"), backedUp);
        // The folder is flushed between the swap and the start.
        bool flushedAfterSwap = false;
        for (int i = swapped + 1; i < started; ++i)
            flushedAfterSwap = flushedAfterSwap || steps[size_t(i)] == "fsync F";
        EXPECT_TRUE(flushedAfterSwap);
        EXPECT_GT(started, swapped);
    }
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
