/*
 * Checks that practice settings written through PracticeSettingsStore come back after a restart,
 * by opening the program database in a temporary folder, closing it and opening it again. Session
 * stands for one run of the program; WriteRawRow and RawRow put rows on disk that the store's own
 * writer would not produce. The expected loads show how such rows are handled: values out of range
 * are pulled into range, and rows of another version or with impossible step counts are ignored.
 * Other tests cover power cuts during a save, and the time column flag that shares the row with
 * the settings.
 */
#include "shell/PracticeSettingsStore.h"
#include "foundation/StreamClass.h"
#include "objectdb/DatabaseVerifier.h"
#include "objectdb/FileConnectionClass.h"
#include "objectdb/ObjectDBMSClass.h"
#include "objectdb/ProgramDatabase.h"
#include "objectdb/VirtualSetClass.h"
#include "shell/PracticeObject.h"
#include "support/DatabaseOnStorage.h"
#include "support/TempDir.h"
#include "support/WholeFileSweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace vorel::test {
namespace {

// One start of the program on the database in dir.
struct Session {
    // Members are built in declaration order, so program and store both get the manager before
    // Open runs in the constructor. The end of a Session's scope closes the database.
    ObjectDBMSClass manager;
    ProgramDatabase program{manager};
    PracticeSettingsStore store{manager};
    explicit Session(const TempDir& dir) { program.Open(dir.Path()); }
};

// A complete non-default set of values; tests compare loads against it or its Normalized() form.
PracticeSettings Shadowing() {
    PracticeSettings s;
    s.TempoPercent = 75;
    s.LadderOn = true;
    s.LadderSteps = {75, 90, 100};
    s.Pause = PracticeSettings::PauseMode::Proportional;
    s.PausePercent = 100;
    return s;
}

// Writes one raw practice row, as a damaged file or another version might.
template <typename Fill> void WriteRawRow(const TempDir& dir, Fill fill) {
    // Opens its own Session, empties the table, lets fill set the fields and appends one row. The
    // scope's end closes the file before the test opens it again.
    Session session(dir);
    PracticeObject row;
    auto set = session.manager.OpenTable(row);
    set->Open(false, nullptr);
    set->EmptyTable();
    fill(row);
    set->Append(nullptr);
}

// A practice row with a body of the test's choosing.
class RawRow : public PracticeObject {
public:
    // Replaces the row's serialization with Body, so a test can write exactly the bytes it wants.
    std::function<void(StreamClass&)> Body;
    void SaveToStream(StreamClass& stream) override { Body(stream); }
};

TEST(PracticeSettingsStore, SettingsSurviveARestartBesideTheLoopCount) {
    TempDir dir;
    {
        Session first(dir);
        // A fresh database has no practice row, so Load returns nullopt rather than defaults.
        EXPECT_EQ(first.store.Load(), std::nullopt);
        first.program.WriteLoopCount(3);
        // Saved twice; the second save must replace the first, which the row count below confirms.
        first.store.Save(Shadowing());
        PracticeSettings later = Shadowing();
        later.Pause = PracticeSettings::PauseMode::Fixed;
        later.PauseMs = 1'500;
        first.store.Save(later);
    }
    Session second(dir);
    PracticeSettings expected = Shadowing();
    expected.Pause = PracticeSettings::PauseMode::Fixed;
    expected.PauseMs = 1'500;
    EXPECT_EQ(second.store.Load(), expected);
    EXPECT_EQ(second.program.ReadLoopCount(), 3);
    // Exactly one row, and the file is sound.
    PracticeObject row;
    auto set = second.manager.OpenTable(row);
    set->Open(true, nullptr);
    int rows = 0;
    for (; !set->Eof(); set->MoveNext(true, nullptr))
        ++rows;
    EXPECT_EQ(rows, 1);
    EXPECT_NO_THROW(DatabaseVerifier::VerifyFile(dir.File(ProgramDatabase::kFileName)));
}

// A power cut at any moment of a save, with what was not flushed kept,
// dropped or torn, leaves the old settings or the new ones.
TEST(PracticeSettingsStore, PowerCutLeavesTheOldOrTheNewSettings) {
    // Saves old and lets the storage settle. SweepOldOrNew then cuts power at points during the
    // save of saved and checks that a restarted load yields old or saved. Both are Normalized, as
    // Load returns them.
    const PowerCutPlan plan = PowerCutPlan::FromEnvironment();
    const auto open = [](PowerCutStorage& files) { return DatabaseOnStorage(files); };
    const PracticeSettings old = Shadowing().Normalized();
    PracticeSettings changed = Shadowing();
    changed.TempoPercent = 90;
    changed.Pause = PracticeSettings::PauseMode::Fixed;
    changed.PauseMs = 1'500;
    const PracticeSettings saved = changed.Normalized();
    PowerCutStorage before;
    PracticeSettingsStore(*open(before)).Save(old);
    before.Settle();
    SweepOldOrNew(
        plan, "practice_settings", before,
        [&](PowerCutStorage& files) { PracticeSettingsStore(*open(files)).Save(saved); },
        [&](PowerCutStorage& restarted) { return PracticeSettingsStore(*open(restarted)).Load(); },
        old, saved);
}

// Every field is written out of range. Tempo 7 loads as 50, steps {500, 77} as {150, 75}, pause
// mode 9 as None, PauseMs -4 as 0 and PausePercent 1,000 as 200.
TEST(PracticeSettingsStore, StoredValuesOutOfRangeAreBroughtIntoRange) {
    TempDir dir;
    WriteRawRow(dir, [](PracticeObject& row) {
        row.TempoPercent = 7;
        row.LadderOn = true;
        row.LadderSteps = {500, 77};
        row.PauseMode = 9;
        row.PauseMs = -4;
        row.PausePercent = 1'000;
    });
    Session session(dir);
    const auto loaded = session.store.Load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->TempoPercent, 50);
    EXPECT_EQ(loaded->LadderSteps, (std::vector<int32_t>{150, 75}));
    EXPECT_EQ(loaded->Pause, PracticeSettings::PauseMode::None);
    EXPECT_EQ(loaded->PauseMs, 0);
    EXPECT_EQ(loaded->PausePercent, 200);
}

// Each body goes into a fresh folder and must load as nullopt: a version one above kVersion, a
// step count of -1, and one above kMaxStoredSteps.
TEST(PracticeSettingsStore, ARowOfAnotherVersionOrDamagedIsIgnored) {
    const std::vector<std::function<void(StreamClass&)>> bodies = {
        // A later version.
        [](StreamClass& s) {
            s.WriteLongInt(PracticeObject::kVersion + 1);
            s.WriteLongInt(60);
        },
        // Step counts no writer produces.
        [](StreamClass& s) {
            s.WriteLongInt(PracticeObject::kVersion);
            s.WriteLongInt(100);
            s.WriteBoolean(true);
            s.WriteLongInt(-1);
        },
        [](StreamClass& s) {
            s.WriteLongInt(PracticeObject::kVersion);
            s.WriteLongInt(100);
            s.WriteBoolean(true);
            s.WriteLongInt(PracticeObject::kMaxStoredSteps + 1);
        },
    };
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        TempDir dir;
        {
            Session session(dir);
            RawRow row;
            row.Body = bodies[i];
            auto set = session.manager.OpenTable(row);
            set->Open(false, nullptr);
            set->Append(nullptr);
        }
        Session session(dir);
        EXPECT_EQ(session.store.Load(), std::nullopt) << i;
    }
}

// The time column's flag shares the row with the settings: saving either
// keeps the other, across restarts.
TEST(PracticeSettingsStore, TheTimeColumnFlagAndTheSettingsKeepEachOther) {
    // The flag defaults to true. Saving only the flag makes Load return the normalized defaults,
    // and later saves of either part keep the other across restarts.
    TempDir dir;
    {
        Session first(dir);
        EXPECT_TRUE(first.store.LoadTimeColumn());
        first.store.SaveTimeColumn(false);
        EXPECT_EQ(first.store.Load(), PracticeSettings{}.Normalized());
        first.store.Save(Shadowing());
    }
    {
        Session second(dir);
        EXPECT_FALSE(second.store.LoadTimeColumn());
        EXPECT_EQ(second.store.Load(), Shadowing().Normalized());
        second.store.SaveTimeColumn(true);
    }
    Session third(dir);
    EXPECT_TRUE(third.store.LoadTimeColumn());
    EXPECT_EQ(third.store.Load(), Shadowing().Normalized());
}

// A row written before the flag existed ends after the pause percentage:
// its settings stay, and the column shows.
TEST(PracticeSettingsStore, ARowWithoutTheTimeColumnFlagKeepsItsSettings) {
    TempDir dir;
    {
        Session session(dir);
        RawRow row;
        // Version, tempo 80, ladder off, zero steps, pause mode byte 1, PauseMs 1,000,
        // PausePercent 100, and nothing after it. The missing flag loads as true.
        row.Body = [](StreamClass& s) {
            s.WriteLongInt(PracticeObject::kVersion);
            s.WriteLongInt(80);
            s.WriteBoolean(false);
            s.WriteLongInt(0);
            s.WriteByte(1);
            s.WriteLongInt(1'000);
            s.WriteLongInt(100);
        };
        auto set = session.manager.OpenTable(row);
        set->Open(false, nullptr);
        set->Append(nullptr);
    }
    Session session(dir);
    const auto loaded = session.store.Load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->TempoPercent, 80);
    EXPECT_EQ(loaded->PauseMs, 1'000);
    EXPECT_TRUE(session.store.LoadTimeColumn());
}

} // namespace
} // namespace vorel::test
