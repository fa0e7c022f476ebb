/*
 * Tests that LastLessonStore keeps a single last-lesson row in the program database across
 * restarts and through power cuts. The first test opens a fresh ObjectDBMSClass and
 * ProgramDatabase on the same folder for each start and saves twice, expecting only the second row
 * back. It then overwrites the table with a damaged row and expects Load to yield nothing. The
 * second test runs a save on PowerCutStorage and lets SweepOldOrNew cut power at the points chosen
 * by a plan from the environment. The reloaded value must equal either the old lesson or the newly
 * saved one.
 */
#include "shell/LastLessonStore.h"
#include "objectdb/FileConnectionClass.h"
#include "objectdb/ObjectDBMSClass.h"
#include "objectdb/ProgramDatabase.h"
#include "objectdb/VirtualSetClass.h"
#include "shell/LastLessonObject.h"
#include "support/DatabaseOnStorage.h"
#include "support/TempDir.h"
#include "support/WholeFileSweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace vorel::test {
namespace {

// The table survives a restart, and a damaged row reopens nothing.
TEST(LastLessonStore, TheRowSurvivesARestartAndADamagedOneIsIgnored) {
    TempDir dir;
    const LastLesson kept{LastLesson::Kind::Local, "/lessons/a.info", {2, 0, 3}};
    {
        ObjectDBMSClass manager;
        ProgramDatabase program(manager);
        program.Open(dir.Path());
        EXPECT_EQ(LastLessonStore(manager).Load(), std::nullopt);
        // The second save replaces this one, so the next start must load only kept.
        LastLessonStore(manager).Save({LastLesson::Kind::Catalog, "9", {}});
        LastLessonStore(manager).Save(kept);
    }
    {
        ObjectDBMSClass manager;
        ProgramDatabase program(manager);
        program.Open(dir.Path());
        EXPECT_EQ(LastLessonStore(manager).Load(), kept);
        LastLessonObject row;
        auto set = manager.OpenTable(row);
        set->Open(false, nullptr);
        // The table is emptied before appending, so the damaged row is the only one Load can find.
        set->EmptyTable();
        row.Kind = 9;
        row.Place.assign(3, 'x');
        set->Append(nullptr);
    }
    ObjectDBMSClass manager;
    ProgramDatabase program(manager);
    program.Open(dir.Path());
    EXPECT_EQ(LastLessonStore(manager).Load(), std::nullopt);
}

// A power cut at any moment of a save, with what was not flushed kept,
// dropped or torn, leaves the old last lesson or the new one.
TEST(LastLessonStore, PowerCutLeavesTheOldOrTheNewLesson) {
    const PowerCutPlan plan = PowerCutPlan::FromEnvironment();
    const auto open = [](PowerCutStorage& files) { return DatabaseOnStorage(files); };
    const LastLesson old{LastLesson::Kind::Local, "/lessons/one.info", {0, 2}};
    const LastLesson saved{LastLesson::Kind::Catalog, "42", {3, 1, 4}};
    PowerCutStorage before;
    LastLessonStore(*open(before)).Save(old);
    before.Settle();
    SweepOldOrNew(
        plan, "last_lesson", before,
        [&](PowerCutStorage& files) { LastLessonStore(*open(files)).Save(saved); },
        [&](PowerCutStorage& restarted) { return LastLessonStore(*open(restarted)).Load(); }, old,
        saved);
}

} // namespace
} // namespace vorel::test
