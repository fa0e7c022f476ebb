/*
 * Checks FileSetClass navigation, deletion, modification and state checks on a table file opened
 * through the fixture's manager. Where a test must prove what reached disk, it releases the set
 * and reopens the file. CountingSet logs each navigation call before forwarding it, so MoveTo's
 * walk can be compared step by step. HookRow records the record count that each delete hook sees,
 * and ReentrantRow appends from inside its own save to force a failure mid-append.
 */
#include "DbTestSupport.h"

#include "foundation/TextCodec.h"
#include "objectdb/FATObjectClass.h"
#include "objectdb/FilePageClass.h"
#include "objectdb/FileRowClass.h"
#include "objectdb/eObjectDB.h"

using namespace vorel;
using namespace vorel::test;

namespace {

// Catches only eObjectDB, comparing its message with the localized text. Any other exception
// escapes and fails the test, and a normal return is reported with the statement's text.
#define EXPECT_DB_ERROR(statement, text)                                                           \
    do {                                                                                           \
        try {                                                                                      \
            statement;                                                                             \
            ADD_FAILURE() << "no eObjectDB from " #statement;                                      \
        } catch (const eObjectDB& e) {                                                             \
            EXPECT_EQ(e.Message(), Local(text));                                                   \
        }                                                                                          \
    } while (false)

// Records every navigation step the walk of MoveTo takes.
class CountingSet : public FileSetClass {
public:
    using FileSetClass::FileSetClass;
    // Each override logs the step, marked +load when it loads, then forwards unchanged, so
    // navigation behaves exactly as in the base class.
    void MoveFirst(bool load, BaseObjectClass* o) override {
        steps.push_back(load ? "First+load" : "First");
        FileSetClass::MoveFirst(load, o);
    }
    void MoveLast(bool load, BaseObjectClass* o) override {
        steps.push_back(load ? "Last+load" : "Last");
        FileSetClass::MoveLast(load, o);
    }
    void MoveNext(bool load, BaseObjectClass* o) override {
        steps.push_back(load ? "Next+load" : "Next");
        FileSetClass::MoveNext(load, o);
    }
    void MovePrior(bool load, BaseObjectClass* o) override {
        steps.push_back(load ? "Prior+load" : "Prior");
        FileSetClass::MovePrior(load, o);
    }
    // Cleared by the test after positioning, so it holds only the walk under test.
    std::vector<std::string> steps;
};

// Notes the record count each delete hook sees.
class HookRow : public TextRow {
public:
    // Reads the count through set, which must be assigned before any delete. The before and after
    // entries show whether the count has dropped at each hook.
    void BeforeDelete() override { seen.push_back("before:" + std::to_string(set->RecordCount())); }
    void AfterDelete() override { seen.push_back("after:" + std::to_string(set->RecordCount())); }
    FileSetClass* set = nullptr;
    std::vector<std::string> seen;
};

// A row whose save appends again through the same set.
class ReentrantRow : public TextRow {
public:
    // The outer Append is still in progress when this inner Append runs, so the inner call throws.
    void SaveToStream(StreamClass& s) override {
        TextRow::SaveToStream(s);
        set->Append(nullptr);
    }
    FileSetClass* set = nullptr;
};

using RecordSet = DbTest;

// Letters(3) gives a, b, c, so row i of an appended table holds the letter at offset i.
std::vector<std::string> Letters(int n) {
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i)
        texts.emplace_back(1, static_cast<char>('a' + i));
    return texts;
}

} // namespace

TEST_F(RecordSet, StepsThroughRowsInAppendOrderAndStopsAtTheEnd) {
    TextRow row;
    auto set = OpenSet(row);
    AppendRows(row, *set, {"a", "b", "c"});
    set->MoveFirst(true, nullptr);
    EXPECT_EQ(row.Text, "a");
    EXPECT_EQ(set->RecNo(), 0);
    set->MoveNext(true, nullptr);
    EXPECT_EQ(row.Text, "b");
    EXPECT_EQ(set->RecNo(), 1);
    set->MoveNext(true, nullptr);
    EXPECT_EQ(row.Text, "c");
    EXPECT_EQ(set->RecNo(), 2);
    // Marks the row so that the step past the end can be seen to load nothing.
    row.Text = "untouched";
    set->MoveNext(true, nullptr);
    EXPECT_TRUE(set->Eof());
    // Running off the end sets Eof but leaves RecNo on the last row, 2.
    EXPECT_EQ(set->RecNo(), 2);
    EXPECT_EQ(row.Text, "untouched");
    // The header left in memory is the last row's, so one step back lands
    // on the row before it.
    set->MovePrior(true, nullptr);
    EXPECT_EQ(row.Text, "b");
    EXPECT_EQ(set->RecNo(), 1);
    EXPECT_FALSE(set->Eof());
}

TEST_F(RecordSet, MovePriorOffTheStartSetsBofAndKeepsRecNo) {
    TextRow row;
    auto set = OpenSet(row);
    AppendRows(row, *set, {"a", "b"});
    set->MoveFirst(true, nullptr);
    // Stepping back from row 0 sets Bof and keeps RecNo at 0; MoveLast then clears Bof.
    set->MovePrior(true, nullptr);
    EXPECT_TRUE(set->Bof());
    EXPECT_EQ(set->RecNo(), 0);
    set->MoveLast(true, nullptr);
    EXPECT_EQ(row.Text, "b");
    EXPECT_EQ(set->RecNo(), 1);
    EXPECT_FALSE(set->Bof());
}

// from and to are row numbers in a ten-row table; steps is the exact log MoveTo must produce.
struct WalkCase {
    int from;
    int to;
    std::vector<std::string> steps;
};

class MoveToWalk : public DbTest, public ::testing::WithParamInterface<WalkCase> {};

// The first MoveTo positions without loading, and its log is then cleared. None of the expected
// steps carries +load, yet row ends holding the target's letter.
TEST_P(MoveToWalk, TakesTheShortestWalkOfTheRule) {
    TextRow row;
    CountingSet set(row);
    set.SetConnection(&dbms->Connection());
    set.Open(false, nullptr);
    AppendRows(row, set, Letters(10));
    set.MoveTo(GetParam().from, false, nullptr);
    ASSERT_EQ(set.RecNo(), GetParam().from);
    set.steps.clear();
    set.MoveTo(GetParam().to, true, nullptr);
    EXPECT_EQ(set.steps, GetParam().steps);
    EXPECT_EQ(set.RecNo(), GetParam().to);
    EXPECT_EQ(row.Text, std::string(1, static_cast<char>('a' + GetParam().to)));
}

// The walk starts from whichever of the current, first or last row is nearest. For 9 to 5, four
// Prior steps beat five Next steps from First. For 1 to 8, Last and one Prior beat seven Next
// steps. For 9 to 2, First and two Next steps beat seven Prior steps. Equal from and to takes no
// step.
INSTANTIATE_TEST_SUITE_P(TenRows, MoveToWalk,
                         ::testing::Values(WalkCase{9, 5, {"Prior", "Prior", "Prior", "Prior"}},
                                           WalkCase{1, 3, {"Next", "Next"}},
                                           WalkCase{1, 8, {"Last", "Prior"}},
                                           WalkCase{1, 9, {"Last"}},
                                           WalkCase{9, 2, {"First", "Next", "Next"}},
                                           WalkCase{4, 4, {}}));

TEST_F(RecordSet, MoveToOutsideTheTableEnds) {
    TextRow row;
    auto set = OpenSet(row);
    AppendRows(row, *set, Letters(10));
    // A negative target sets Eof and RecNo -1, and INT32_MIN does the same. A target past the end
    // stops on the last row, yet RecNo reports the 25 that was asked for.
    set->MoveTo(-3, true, nullptr);
    EXPECT_TRUE(set->Eof());
    EXPECT_EQ(set->RecNo(), -1);
    set->MoveTo(25, true, nullptr); // ends on the last row, RecNo as asked
    EXPECT_EQ(row.Text, "j");
    EXPECT_EQ(set->RecNo(), 25);
    set->MoveTo(INT32_MIN, false, nullptr);
    EXPECT_EQ(set->RecNo(), -1);

    // On an empty table, both a negative and a positive target leave RecNo at -1.
    TextRow other(2);
    auto empty = OpenSet(other);
    empty->MoveTo(-1, true, nullptr);
    EXPECT_TRUE(empty->Eof());
    EXPECT_EQ(empty->RecNo(), -1);
    empty->MoveTo(3, true, nullptr);
    EXPECT_EQ(empty->RecNo(), -1);
}

TEST_F(RecordSet, DeleteMiddleThenLastRow) {
    HookRow row;
    auto set = OpenSet(row);
    row.set = set.get();
    AppendRows(row, *set, {"a", "b", "c"});
    set->MoveFirst(true, nullptr);
    set->MoveNext(true, nullptr);
    // Deleting the middle row b with refresh loads c, which takes RecNo 1. The hooks see 3 rows
    // before the delete and 2 after.
    set->Delete(true, nullptr);
    EXPECT_EQ(set->RecordCount(), 2);
    EXPECT_EQ(row.Text, "c");
    EXPECT_EQ(set->RecNo(), 1);
    EXPECT_EQ(row.seen, (std::vector<std::string>{"before:3", "after:2"}));

    set->Delete(true, nullptr); // "c" is the last row
    // With the last row gone, the set lands on the remaining row a at RecNo 0 rather than at Eof.
    EXPECT_EQ(row.Text, "a");
    EXPECT_EQ(set->RecNo(), 0);
    EXPECT_FALSE(set->Eof());
    // Deleting the only row leaves RecNo -1 with both Eof and Bof set, and a further delete is
    // refused.
    set->Delete(false, nullptr);
    EXPECT_EQ(set->RecNo(), -1);
    EXPECT_TRUE(set->Eof());
    EXPECT_TRUE(set->Bof());
    EXPECT_DB_ERROR(set->Delete(true, nullptr), "没有可删除的记录");
    set.reset();
    Reopen();
    EXPECT_TRUE(Texts().empty());
}

TEST_F(RecordSet, DeleteWithoutRefreshStepsOnFromTheNewCurrentRow) {
    TextRow row;
    auto set = OpenSet(row);
    AppendRows(row, *set, {"a", "b", "c", "d"});
    set->MoveTo(1, true, nullptr);
    // Deleting b without refresh still makes c current without loading it, so the next MoveNext
    // reaches d. The reopened file holds a, c, d.
    set->Delete(false, nullptr);
    set->MoveNext(true, nullptr);
    EXPECT_EQ(row.Text, "d");
    set.reset();
    Reopen();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "c", "d"}));
}

TEST_F(RecordSet, ModifiedRowKeepsItsPlaceAndMoveLastLoadsTheNewCopy) {
    TextRow row;
    auto set = OpenSet(row);
    AppendRows(row, *set, {"a", "b", "c"});
    set->MoveLast(true, nullptr);
    // Position of the last row before the change; the modified copy's header records it in
    // Replaces.
    const int32_t oldPos = set->Page()->Rows().RowPos;
    row.Text = "C2";
    // Modify keeps the row's place: the count stays 3, RecNo stays 2, and the new copy names the
    // old position.
    set->Modify(nullptr);
    EXPECT_EQ(set->RecordCount(), 3);
    EXPECT_EQ(set->RecNo(), 2);
    EXPECT_EQ(set->Page()->Rows().Header.Replaces, oldPos);
    set->MoveTo(1, true, nullptr);
    row.Text = "B2";
    set->Modify(nullptr);
    row.Text.clear();
    // MoveLast must reach place 2, now C2, even though B2 was modified later.
    set->MoveLast(true, nullptr);
    EXPECT_EQ(row.Text, "C2");
    set.reset();
    Reopen();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "B2", "C2"}));
}

TEST_F(RecordSet, ModifyWithoutCurrentRowIsRefused) {
    TextRow row;
    auto set = OpenSet(row);
    EXPECT_DB_ERROR(set->Modify(nullptr), "没有可修改的记录");
}

TEST_F(RecordSet, SaveThatFailsReturnsToBrowsingAndLeavesNoRow) {
    ReentrantRow row;
    auto set = OpenSet(row);
    row.set = set.get();
    row.Text = "x";
    // The failed append must leave the set browsing at Eof with count 0, and the reopened file
    // must hold no row.
    EXPECT_DB_ERROR(set->Append(nullptr), "数据集不处于浏览状态，不能附加");
    EXPECT_EQ(set->GetState(), SetState::Browsing);
    EXPECT_EQ(set->RecordCount(), 0);
    EXPECT_TRUE(set->Eof());
    set.reset();
    Reopen();
    EXPECT_TRUE(Texts().empty());
}

TEST_F(RecordSet, MissingAllocationRowRecreatesTheTable) {
    {
        TextRow row;
        auto set = OpenSet(row);
        AppendRows(row, *set, {"old"});
    }
    // Change the only allocation row's TableID so that the table is not found.
    PatchLE32(path, 1024 + 68 + 40, 0x0BADF00D);
    Reopen();
    TextRow row;
    auto set = OpenSet(row);
    EXPECT_EQ(set->RecordCount(), 0);
    EXPECT_EQ(set->Page()->PagePos, 8192);
    AppendRows(row, *set, {"new"});
    set.reset();
    Reopen();
    EXPECT_EQ(Texts(), std::vector<std::string>{"new"});
}

TEST_F(RecordSet, NameOfBlanksIsRefusedAndLeavesTheConnectionClosed) {
    // A name made only of whitespace counts as no name. The connection stays closed, and opening a
    // set through it fails the same way and leaves the set inactive.
    dbms->Connection().SetDatabaseName(" \t\r\n ");
    EXPECT_DB_ERROR(dbms->Connection().Open(), "数据库名未指定");
    EXPECT_FALSE(dbms->Connection().Connected());
    TextRow row;
    auto set = dbms->OpenTable(row);
    EXPECT_DB_ERROR(set->Open(false, nullptr), "数据库名未指定");
    EXPECT_FALSE(set->Active());
}

TEST_F(RecordSet, NameIsTrimmedBeforeUse) {
    // Surrounding blanks and the newline are trimmed from the stored name, and the new file is
    // 4096 bytes.
    dbms->Connection().SetDatabaseName("  " + path + "\n");
    dbms->Connection().Open();
    EXPECT_EQ(dbms->Connection().DatabaseName(), path);
    EXPECT_EQ(FileSize(), 4096);
}

TEST_F(RecordSet, ConnectionRefusesRenameAndDeleteWhileConnected) {
    auto& connection = dbms->Connection();
    EXPECT_FALSE(connection.DatabaseExists());
    connection.Open();
    EXPECT_TRUE(connection.DatabaseExists());
    // Rename and delete are both refused while connected. After Reopen, the delete succeeds and
    // removes the file.
    EXPECT_DB_ERROR(connection.SetDatabaseName("other"), "连接已打开");
    EXPECT_DB_ERROR(connection.DeleteDatabase(), "数据连接已打开");
    Reopen();
    dbms->Connection().DeleteDatabase();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(RecordSet, OperationsNeedAnActiveSet) {
    TextRow row;
    auto set = dbms->OpenTable(row);
    // An inactive set reports RecordCount -1 and refuses navigation, appends and emptying.
    EXPECT_EQ(set->RecordCount(), -1);
    EXPECT_DB_ERROR(set->MoveFirst(true, nullptr), "数据集未激活");
    EXPECT_DB_ERROR(set->Append(nullptr), "数据集未激活");
    EXPECT_DB_ERROR(set->EmptyTable(), "数据集未激活");
    EXPECT_TRUE(dbms->Connection().Connected()); // the check opened the connection first
    set->Open(false, nullptr);
    // Insert and BeginInsert are refused even on an active set, and Close returns the set to the
    // Closed state.
    EXPECT_DB_ERROR(set->Insert(nullptr), "不支持的操作");
    EXPECT_DB_ERROR(set->BeginInsert(true), "不支持的操作");
    set->Close();
    EXPECT_FALSE(set->Active());
    EXPECT_EQ(set->GetState(), SetState::Closed);
}

TEST_F(RecordSet, InactiveManagerHandsOutNoSet) {
    TextRow row;
    // With the manager inactive, OpenTable throws instead of returning a set.
    dbms->SetActive(false);
    EXPECT_DB_ERROR(dbms->OpenTable(row), "数据库管理系统未打开");
}

TEST_F(RecordSet, GranuleIsAWholeNumberOf4096) {
    TextRow row;
    FileSetClass set(row);
    for (auto [asked, granule] :
         {std::pair{0, 4096}, {1, 4096}, {4096, 4096}, {4097, 8192}, {-5, 4096}, {20000, 20480}}) {
        set.SetGranule(asked);
        EXPECT_EQ(set.GetGranule(), granule) << asked;
    }
}

TEST_F(RecordSet, SetRecNoMovesAndLoads) {
    TextRow row;
    auto set = OpenSet(row);
    AppendRows(row, *set, Letters(5));
    // SetRecNo both moves and loads, so row holds d, the letter of row 3.
    set->SetRecNo(3);
    EXPECT_EQ(row.Text, "d");
    EXPECT_EQ(set->RecNo(), 3);
}
