/*
 * Checks how the object database handles damaged files. Each case patches bytes of a freshly
 * written three-row table, then expects the row walk and DatabaseVerifier to fail with fixed
 * messages and the file to stay byte-identical. The DamagedFile fixture records the page offsets
 * of its three rows so the damage entries can aim their patches, and DamagedTable runs every
 * kDamages entry through one parameterised test. The ProgramStart cases drive ProgramDatabase over
 * a damaged or unreadable file. They check whether the file is moved aside under a clock-derived
 * name, left alone, or reported by an exception.
 */
#include "DbTestSupport.h"

#include "dictation/ListenItemObject.h"
#include "foundation/TextCodec.h"
#include "objectdb/DatabaseVerifier.h"
#include "objectdb/ProgramDatabase.h"
#include "objectdb/eObjectDB.h"
#include "support/RecordingMessageHelpers.h"

#include <functional>

using namespace vorel;
using namespace vorel::test;

namespace {

// A database with one table of three rows at 4,096: rows at 68, 108+n, ...
class DamagedFile : public DbTest {
protected:
    // The inner scope destroys the set before the bytes are read. Reopen then gives each test a
    // manager that has not yet opened the file the test is about to patch.
    DamagedFile() {
        {
            TextRow row;
            auto set = OpenSet(row);
            AppendRows(row, *set, {"a", "b", "c"});
        }
        const auto b = Bytes();
        // first is the header's FirstRow, second is the NextRow link four bytes into the first
        // row, and third is the header's LastRow. Each row takes 40 header bytes plus a body of 4
        // + 1 + 4 = 9 bytes, so the rows "a", "b", "c" give 68, 117 and 166.
        first = LE32(b, kPage + 8);
        second = LE32(b, kPage + first + 4);
        third = LE32(b, kPage + 12);
        Reopen();
    }

    // Walks the table both ways; returns the eObjectDB message, if any.
    std::string WalkError() {
        // Only eObjectDB is caught, so any other exception escapes and fails the test. An empty
        // result means both walks reached their ends. Walking in both directions exercises the
        // NextRow and PrevRow chains separately, since some cases damage only one of them.
        try {
            TextRow row;
            auto set = OpenSet(row, true);
            while (!set->Eof())
                set->MoveNext(true, nullptr);
            // After the forward pass stops at Eof, MoveLast repositions the set for the backward
            // pass.
            set->MoveLast(true, nullptr);
            while (!set->Bof())
                set->MovePrior(true, nullptr);
        } catch (const eObjectDB& e) {
            return e.Message();
        }
        return {};
    }

    // Opens only the connection, with no table, so only the system and allocation pages are read.
    std::string OpenError() {
        try {
            dbms->Connection().Open();
        } catch (const eObjectDB& e) {
            return e.Message();
        }
        return {};
    }

    // The page offset of the fixture's single table. Every patch offset in kDamages is written
    // relative to it.
    static constexpr int64_t kPage = 4096;
    int32_t first = 0, second = 0, third = 0;
};

// name becomes the test-instance suffix, apply patches the file at the given path using the three
// row offsets, and walkError is the message WalkError must return.
struct Damage {
    const char* name;
    std::function<void(const std::string& path, int32_t first, int32_t second, int32_t third)>
        apply;
    const char* walkError; // message from walking the table
};

// Damage to row links, SelfOffset (row + 36) or BodyLength (row + 12) expects the row message.
// Damage to the page header expects the page message: FirstRow at +8, DataEnd at +16, row count at
// +20, PageSize at +0, the id starting at +40, or a file cut ten bytes into the third row's
// 40-byte header. For RowChainLoops, the third row's NextRow points back to 68, so a forward walk
// that follows links blindly would never reach Eof.
const Damage kDamages[] = {
    {"RowChainLoops", [](auto& p, int32_t f, int32_t, int32_t t) { PatchLE32(p, 4096 + t + 4, f); },
     "数据行已损坏"},
    {"BackwardChainLoops", [](auto& p, int32_t, int32_t, int32_t t) { PatchLE32(p, 4096 + t, t); },
     "数据行已损坏"},
    {"NextRowOutsideThePage",
     [](auto& p, int32_t f, int32_t, int32_t) { PatchLE32(p, 4096 + f + 4, 4000); },
     "数据行已损坏"},
    {"NextRowInsideTheHeader",
     [](auto& p, int32_t f, int32_t, int32_t) { PatchLE32(p, 4096 + f + 4, 12); }, "数据行已损坏"},
    {"RowNotWhereItSaysItIs",
     [](auto& p, int32_t, int32_t s, int32_t) { PatchLE32(p, 4096 + s + 36, s + 1); },
     "数据行已损坏"},
    {"BodyLengthPastTheEnd",
     [](auto& p, int32_t f, int32_t, int32_t) { PatchLE32(p, 4096 + f + 12, 0x7FFFFFF0); },
     "数据行已损坏"},
    {"FirstRowOutsideThePage",
     [](auto& p, int32_t, int32_t, int32_t) { PatchLE32(p, 4096 + 8, 9000); }, "数据页已损坏"},
    {"RowCountBeyondWhatFits",
     [](auto& p, int32_t, int32_t, int32_t) { PatchLE32(p, 4096 + 20, 1000000000); },
     "数据页已损坏"},
    {"ChainShorterThanRowCount", // the second row is skipped both ways
     [](auto& p, int32_t f, int32_t, int32_t t) {
         // Patching both links keeps each direction consistent, so each walk sees two rows and
         // only the header's count of three can reveal the damage.
         PatchLE32(p, 4096 + f + 4, t);
         PatchLE32(p, 4096 + t, f);
     },
     "数据行已损坏"},
    {"NegativeDataEnd", [](auto& p, int32_t, int32_t, int32_t) { PatchLE32(p, 4096 + 16, -5); },
     "数据页已损坏"},
    {"PageSizeTooSmall", [](auto& p, int32_t, int32_t, int32_t) { PatchLE32(p, 4096, 10); },
     "数据页已损坏"},
    {"TruncatedPage",
     [](auto& p, int32_t, int32_t, int32_t t) { std::filesystem::resize_file(p, 4096 + t + 10); },
     "数据页已损坏"},
    {"PageOfAnotherTable", [](auto& p, int32_t, int32_t, int32_t) { PatchLE32(p, 4096 + 40, 7); },
     "数据页已损坏"},
};

// Combines the fixture with a Damage parameter. Every test instance gets a fresh three-row file
// before apply runs.
class DamagedTable : public DamagedFile, public ::testing::WithParamInterface<Damage> {};

} // namespace

TEST_P(DamagedTable, WalkingGivesAClearErrorAndTheCheckRefusesTheFile) {
    // The snapshot is taken after the patch, so the final comparison covers only what the walk and
    // the verifier might have written.
    GetParam().apply(path, first, second, third);
    const auto before = Bytes();
    EXPECT_EQ(WalkError(), Local(GetParam().walkError));
    try {
        // The verifier must throw. Falling through to ADD_FAILURE means it returned normally.
        DatabaseVerifier::VerifyFile(path);
        ADD_FAILURE() << "the check accepted a damaged file";
    } catch (const eObjectDB& e) {
        EXPECT_EQ(e.Message(), Local("数据库文件已损坏:") + path);
    }
    EXPECT_EQ(Bytes(), before); // reading never writes
}

// The name generator uses Damage::name as it stands, so each name must remain a valid test
// identifier with no spaces or dots.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedTable, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(DamagedFile, SoundFilePassesTheCheck) {
    // The result equals the rows appended, three here, just as the one-row program file yields 1
    // in LoopCountIsKeptInExactlyOneRow.
    EXPECT_EQ(DatabaseVerifier::VerifyFile(path), 3);
    EXPECT_EQ(WalkError(), "");
}

TEST_F(DamagedFile, FileShorterThanASystemPageIsRefusedUntouched) {
    // 500 bytes is smaller than the 1,024-byte system page. The size check afterwards shows the
    // refused open neither extended nor rewrote the file.
    std::filesystem::resize_file(path, 500);
    EXPECT_EQ(OpenError(), Local("数据库文件已损坏:") + path);
    EXPECT_FALSE(dbms->Connection().Connected());
    EXPECT_EQ(FileSize(), 500);
}

TEST_F(DamagedFile, FileThatDoesNotStartWithASystemPageIsRefused) {
    auto b = Bytes();
    // Fills the 68-byte system page header with a constant byte and leaves the rest of the file
    // intact.
    std::fill(b.begin(), b.begin() + 68, uint8_t{0x5A});
    WriteAll(path, b);
    EXPECT_EQ(OpenError(), Local("数据库文件已损坏:") + path);
    EXPECT_EQ(Bytes(), b);
}

TEST_F(DamagedFile, AllocationTableOutsideTheFileIsRefused) {
    const auto b = Bytes();
    // The system row body at 68 + 40 starts with the caption length, followed by the caption and
    // then the allocation table position, so the patch lands on that position.
    const auto captionLength = static_cast<size_t>(LE32(b, 68 + 40));
    PatchLE32(path, 68 + 40 + 4 + static_cast<int64_t>(captionLength), 50000000);
    EXPECT_EQ(OpenError(), Local("数据库文件已损坏:") + path);
}

TEST_F(DamagedFile, TablePageListedBeyondTheFileReadsAsEmpty) {
    // 1024 + 68 + 40 is the body of the first allocation row, and +16 inside it is the table's
    // page position (4096 in FirstTableIsCreatedEmptyAt4096). Here it is pointed far past the end
    // of the file.
    PatchLE32(path, 1024 + 68 + 40 + 16, 60000000);
    EXPECT_THROW(DatabaseVerifier::VerifyFile(path), eObjectDB);
    EXPECT_TRUE(Texts().empty()); // allocated afresh at the end and recorded there
    // After Reopen, the fresh page recorded at the end is the one found, so the table stays empty
    // and the verifier accepts the file.
    Reopen();
    EXPECT_TRUE(Texts().empty());
    EXPECT_NO_THROW(DatabaseVerifier::VerifyFile(path));
}

TEST_F(DamagedFile, AnswerBlockLongerThanTheFileIsRefused) {
    ListenItemObject item;
    {
        auto set = OpenSet(item);
        item.LessonTitle = "lesson";
        item.Answers.WriteString("abc");
        set->Append(nullptr);
    }
    const auto b = Bytes();
    // The second table's page follows the first; its row body ends with the
    // 4-byte length and the 7-byte block.
    const int64_t page = 8192;
    // FirstRow of the second table's page.
    const int32_t row = LE32(b, page + 8);
    // The body starts 40 bytes into the row and runs BodyLength bytes, so the length field sits 11
    // bytes before the body's end. With the row at 68 this is 8192 + 108 + BodyLength - 11.
    const int64_t lengthAt = page + row + 40 + LE32(b, page + row + 12) - 7 - 4;
    // Confirms the layout before patching, so a format change stops the test here instead of
    // corrupting an unrelated field.
    ASSERT_EQ(LE32(b, static_cast<size_t>(lengthAt)), 7);
    PatchLE32(path, lengthAt, 0x7FFFFFFF);
    Reopen();
    try {
        // Opening with load reads the first row and meets the oversized block length.
        OpenSet(item, true);
        FAIL();
    } catch (const eObjectDB& e) {
        EXPECT_EQ(e.Message(), Local("数据行长度超出文件"));
    }
}

// The program's own start-up.
class ProgramStart : public DamagedFile {
protected:
    // The program's file lives in the same temporary directory under ProgramDatabase's own name,
    // separate from the fixture's file at path.
    std::string programFile() const { return dir.File(ProgramDatabase::kFileName); }
};

TEST_F(ProgramStart, NewDirectoryGetsANewDatabase) {
    RecordingMessageHelpers messages;
    ObjectDBMSClass manager;
    ProgramDatabase program(manager);
    EXPECT_EQ(program.Open(dir.Path()), ProgramDatabase::OpenStatus::Opened);
    // 4,096 bytes is a new database holding only its two built-in pages.
    EXPECT_EQ(std::filesystem::file_size(programFile()), 4096u);
    EXPECT_EQ(program.ReadLoopCount(), std::nullopt);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(ProgramStart, LoopCountIsKeptInExactlyOneRow) {
    {
        // The scope destroys manager and program, so the second open reads what the writes left on
        // disk.
        ObjectDBMSClass manager;
        ProgramDatabase program(manager);
        program.Open(dir.Path());
        program.WriteLoopCount(5);
        program.WriteLoopCount(7);
    }
    ObjectDBMSClass manager;
    ProgramDatabase program(manager);
    program.Open(dir.Path());
    EXPECT_EQ(program.ReadLoopCount(), 7);
    // A verifier count of 1 shows the second write replaced the row instead of adding one.
    EXPECT_EQ(DatabaseVerifier::VerifyFile(programFile()), 1);
}

TEST_F(ProgramStart, DamagedFileIsMovedAsideAndANewOneStarted) {
    // Copies the fixture's three-row file under the program's name, then applies the same loop as
    // RowChainLoops.
    std::filesystem::copy_file(path, programFile());
    PatchLE32(programFile(), 4096 + third + 4, first); // a loop deep in a table
    const auto damaged = ReadAll(programFile());
    RecordingMessageHelpers messages;
    ObjectDBMSClass manager;
    // The clock must be set before Open because the suffix of the moved-aside name is built from
    // it.
    manager.Connection().SetClock([] { return kFixedNow; }); // 2023-03-15 06:00:00
    ProgramDatabase program(manager);
    EXPECT_EQ(program.Open(dir.Path()), ProgramDatabase::OpenStatus::MovedAside);
    const std::string aside = programFile() + ".damaged-20230315-060000";
    EXPECT_EQ(program.MovedAsideTo(), aside);
    EXPECT_EQ(ReadAll(aside), damaged);
    EXPECT_EQ(std::filesystem::file_size(programFile()), 4096u);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].kind, RecordingMessageHelpers::Kind::Error);
    // The single error box must name both the damaged path and the path it was moved to.
    EXPECT_NE(messages.boxes[0].text.find(programFile()), std::string::npos);
    EXPECT_NE(messages.boxes[0].text.find(aside), std::string::npos);
    // Writing and reading back shows the replacement file is usable.
    program.WriteLoopCount(3);
    EXPECT_EQ(program.ReadLoopCount(), 3);
}

TEST_F(ProgramStart, DamagedFileThatCannotBeMovedIsLeftAloneAndNothingWrites) {
    // At 700 bytes the file is under a system page and is refused. Occupying the moved-aside name
    // at 249 then leaves no way to move it.
    std::filesystem::resize_file(path, 700);
    std::filesystem::copy_file(path, programFile());
    const auto damaged = ReadAll(programFile());
    ObjectDBMSClass manager;
    manager.Connection().SetClock([] { return kFixedNow; });
    WriteAll(programFile() + ".damaged-20230315-060000", {1, 2, 3}); // the name is taken
    RecordingMessageHelpers messages;
    ProgramDatabase program(manager);
    EXPECT_EQ(program.Open(dir.Path()), ProgramDatabase::OpenStatus::Unavailable);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_NE(messages.boxes[0].text.find(programFile()), std::string::npos);
    // When the status is Unavailable, writes throw instead of touching any file, and the final
    // comparison confirms the damaged file is unchanged.
    EXPECT_THROW(program.WriteLoopCount(4), eObjectDB);
    EXPECT_EQ(ReadAll(programFile()), damaged);
}

TEST_F(ProgramStart, InaccessibleFileRaisesTheFileStreamMessage) {
    // A directory at the program file's path cannot be opened as a file. Open throws an Exception
    // carrying the file-access message instead of returning a status, shows no box, and leaves the
    // directory in place.
    std::filesystem::create_directory(programFile());
    RecordingMessageHelpers messages;
    ObjectDBMSClass manager;
    ProgramDatabase program(manager);
    try {
        program.Open(dir.Path());
        FAIL() << "an inaccessible database must end the start-up";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Local("访问文件出错:") + programFile());
    }
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(std::filesystem::is_directory(programFile()));
}
