/*
 * Pins the object database's on-disk layout byte by byte: the system page at 0, the allocation
 * page at 1024, the first table page at 4096, where rows land, and how pages grow, move to the
 * end, are emptied, dropped and stamped. Tests drive FileSetClass through the DbTest fixture, then
 * read raw bytes with LE32, LEDouble and Slice. Each page starts with a 68-byte header: size +0,
 * FirstRow +8, LastRow +12, DataEnd +16, row count +20, id +40, stamp +56, status byte +64. Each
 * body follows a 40-byte row header. Reopen between writing and reading checks that the file alone
 * carries the state.
 */
#include "DbTestSupport.h"

#include "foundation/TextCodec.h"
#include "objectdb/FATObjectClass.h"
#include "objectdb/FileConnectionClass.h"
#include "objectdb/FilePageClass.h"
#include "objectdb/FileRowClass.h"
#include "objectdb/SystemObjectClass.h"
#include "objectdb/eObjectDB.h"

#include <cstring>

using namespace vorel;
using namespace vorel::test;

namespace {

// Copies the eight stored bytes at the given offset into a double in host byte order, so stamps
// can be compared with kFixedNow exactly.
double LEDouble(const std::vector<uint8_t>& b, size_t at) {
    double value;
    std::memcpy(&value, &b.at(at), 8);
    return value;
}

// Gives the id in its in-memory byte order, which is how page headers and allocation rows store
// it, so ids compare as raw slices.
std::vector<uint8_t> GuidBytes(const char* text) {
    const auto bytes = Guid::Parse(text)->ToBytes();
    return {bytes.begin(), bytes.end()};
}

// Returns n bytes starting at at, for comparing fixed-width fields.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t at, size_t n) {
    return {b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n)};
}

using DatabaseFile = DbTest;

} // namespace

TEST_F(DatabaseFile, NewDatabaseIsExactlyTwoBuiltInPages) {
    dbms->Connection().Open();
    const auto b = Bytes();
    // 4,096 bytes is the 1,024-byte system page plus the 3,072-byte allocation page.
    ASSERT_EQ(b.size(), 4096u);

    const std::string caption = Local("文件数据库系统页");
    // Body layout: caption length, caption bytes, the 4-byte allocation position (1024) and 16
    // bytes expected to be zero.
    const int32_t body = 4 + static_cast<int32_t>(caption.size()) + 4 + 16;
    // System page header
    EXPECT_EQ(LE32(b, 0), 1024);
    EXPECT_EQ(LE32(b, 4), 0);
    EXPECT_EQ(LE32(b, 8), 68);
    EXPECT_EQ(LE32(b, 12), 68);
    // DataEnd is the 68-byte header, plus the 40-byte row header, plus the body.
    EXPECT_EQ(LE32(b, 16), 68 + 40 + body);
    EXPECT_EQ(LE32(b, 20), 1);
    EXPECT_EQ(Slice(b, 24, 16), std::vector<uint8_t>(16, 0));
    // GUID memory layout: first group little-endian, then 16-bit groups.
    EXPECT_EQ(Slice(b, 40, 16),
              (std::vector<uint8_t>{0xC5, 0x25, 0xAC, 0xD1, 0x1C, 0xC4, 0x26, 0x49, 0xB1, 0xD7,
                                    0x71, 0x76, 0x0E, 0x40, 0x6C, 0x56}));
    // Status byte 0 marks the page in use; later tests see 2 for a superseded copy and 3 for a
    // dropped table.
    EXPECT_EQ(LEDouble(b, 56), kFixedNow);
    EXPECT_EQ(b[64], 0);
    // The system row
    EXPECT_EQ(LE32(b, 68), 0);    // PrevRow
    EXPECT_EQ(LE32(b, 72), 0);    // NextRow
    EXPECT_EQ(LE32(b, 76), 0);    // Replaces
    EXPECT_EQ(LE32(b, 80), body); // BodyLength
    // SelfOffset repeats the row's own position; the damage tests break it on purpose.
    EXPECT_EQ(LE32(b, 104), 68);  // SelfOffset
    EXPECT_EQ(LE32(b, 108), static_cast<int32_t>(caption.size()));
    EXPECT_EQ(std::string(b.begin() + 112, b.begin() + 112 + static_cast<long>(caption.size())),
              caption);
    EXPECT_EQ(LE32(b, 112 + caption.size()), 1024);
    EXPECT_EQ(Slice(b, 116 + caption.size(), 16), std::vector<uint8_t>(16, 0));
    // Allocation table page
    EXPECT_EQ(LE32(b, 1024), 3072);
    EXPECT_EQ(LE32(b, 1024 + 8), 0);
    EXPECT_EQ(LE32(b, 1024 + 12), 0);
    EXPECT_EQ(LE32(b, 1024 + 16), 68);
    EXPECT_EQ(LE32(b, 1024 + 20), 0);
    EXPECT_EQ(Slice(b, 1024 + 40, 16), GuidBytes("{82B1FE2C-4978-4517-801B-B9749112EDAD}"));
    EXPECT_EQ(b[1024 + 64], 0);
}

TEST_F(DatabaseFile, FirstTableIsCreatedEmptyAt4096) {
    TextRow row;
    auto set = OpenSet(row);
    EXPECT_TRUE(set->Eof());
    EXPECT_TRUE(set->Bof());
    EXPECT_EQ(set->RecNo(), -1);
    EXPECT_EQ(set->RecordCount(), 0);
    // Opening creates the page at once, so the file reaches 8192 before any row is appended.
    EXPECT_EQ(set->Page()->PagePos, 4096);
    EXPECT_EQ(FileSize(), 8192);

    const auto b = Bytes();
    EXPECT_EQ(LE32(b, 1024 + 20), 1); // one allocation table row
    const int32_t fatRow = LE32(b, 1024 + 8);
    EXPECT_EQ(fatRow, 68);
    // Allocation row body: class id (16 bytes), page position at +16, creation date at +24,
    // caption length at +72.
    const size_t fatBody = 1024 + 68 + 40;
    const auto id = TextRow::IdOf(1).ToBytes();
    EXPECT_EQ(Slice(b, fatBody, 16), std::vector<uint8_t>(id.begin(), id.end()));
    EXPECT_EQ(LE32(b, fatBody + 16), 4096);
    EXPECT_EQ(LEDouble(b, fatBody + 24), kFixedNow);
    EXPECT_EQ(LE32(b, fatBody + 56 + 16), static_cast<int32_t>(row.Caption().size()));
    // The new page itself
    EXPECT_EQ(LE32(b, 4096), 4096);
    EXPECT_EQ(LE32(b, 4096 + 16), 68);
    EXPECT_EQ(LE32(b, 4096 + 20), 0);
}

TEST_F(DatabaseFile, FirstRowOfAnEmptyPageIsWrittenAt68) {
    TextRow row;
    auto set = OpenSet(row);
    row.Text = std::string(32, 'x'); // 4 + 32 + 4 = 40 body bytes
    set->Append(nullptr);
    const auto b = Bytes();
    EXPECT_EQ(LE32(b, 4096 + 8), 68);   // FirstRow
    EXPECT_EQ(LE32(b, 4096 + 12), 68);  // LastRow
    // 148 = 68 + 40-byte row header + 40-byte body.
    EXPECT_EQ(LE32(b, 4096 + 16), 148); // DataEnd
    EXPECT_EQ(LE32(b, 4096 + 20), 1);
    EXPECT_EQ(LE32(b, 4096 + 68 + 12), 40); // BodyLength
    EXPECT_EQ(LE32(b, 4096 + 68 + 36), 68); // SelfOffset
    EXPECT_EQ(set->RecNo(), 0);
    EXPECT_FALSE(set->Eof());
    EXPECT_FALSE(set->Bof());
}

TEST_F(DatabaseFile, LastPageGrowsInPlaceByOneGranule) {
    TextRow row;
    auto set = OpenSet(row);
    std::vector<std::string> texts;
    for (int i = 0; i < 60; ++i) // 60 rows of 40 + 4 + 60 + 4 bytes exceed 4,096
        texts.push_back(std::string(60, static_cast<char>('a' + i % 26)));
    AppendRows(row, *set, texts);
    // 60 rows of 40 + 68 = 108 bytes need 6,548 bytes with the header. Because the page is last in
    // the file, it grows to 8192 without moving.
    EXPECT_EQ(set->Page()->PagePos, 4096);
    EXPECT_EQ(set->Page()->Header.PageSize, 8192);
    EXPECT_EQ(FileSize(), 4096 + 8192);
    EXPECT_EQ(LE32(Bytes(), 4096), 8192);
    Reopen();
    EXPECT_EQ(Texts(), texts);
}

TEST_F(DatabaseFile, LongValueGrowsThePageByMoreThanOneGranuleAtOnce) {
    TextRow row;
    auto set = OpenSet(row);
    row.Text = std::string(4096, 'v'); // one write of 4,100 bytes: two granules
    set->Append(nullptr);
    EXPECT_EQ(set->Page()->Header.PageSize, 4096 + 8192);
    // 4,096 bytes of built-in pages plus the 12,288-byte table page.
    EXPECT_EQ(FileSize(), 4096 + 4096 + 8192);
    Reopen();
    EXPECT_EQ(Texts(), std::vector<std::string>{std::string(4096, 'v')});
}

TEST_F(DatabaseFile, PageThatIsNotLastMovesToTheEndAndIsFoundAgain) {
    std::vector<std::string> first, second;
    {
        TextRow a(1), b(2);
        auto setA = OpenSet(a);
        auto setB = OpenSet(b);
        // Table 2 sits directly behind table 1, so table 1 cannot grow in place.
        ASSERT_EQ(setA->Page()->PagePos, 4096);
        ASSERT_EQ(setB->Page()->PagePos, 8192);
        for (int i = 0; i < 5; ++i)
            second.push_back(std::to_string(i).append("b"));
        AppendRows(b, *setB, second);
        // 80 rows of 41 or 42 characters take 89 or 90 bytes each, 7,258 bytes with the header.
        // Table 1 therefore moves to the end at 12288 with 8,192 bytes.
        for (int i = 0; i < 80; ++i)
            first.push_back(std::to_string(i).append(40, '.'));
        AppendRows(a, *setA, first);
        EXPECT_EQ(setA->Page()->PagePos, 12288);
        EXPECT_EQ(setA->Page()->Header.PageSize, 8192);
        EXPECT_EQ(FileSize(), 12288 + 8192);
    }
    const auto bytes = Bytes();
    EXPECT_EQ(bytes[4096 + 64], 2);  // the old copy is stale
    EXPECT_EQ(bytes[12288 + 64], 0); // the new one in use
    // Reopening proves the allocation table now points at the moved page and still finds table 2
    // at 8192.
    Reopen();
    EXPECT_EQ(Texts(1), first);
    EXPECT_EQ(Texts(2), second);
}

TEST_F(DatabaseFile, AllocationTableMovesWhenFullAndIsFoundAgain) {
    // Each table adds one allocation row; enough of them overflow 3,072 bytes.
    constexpr int kTables = 40;
    for (int t = 1; t <= kTables; ++t) {
        TextRow row(t);
        auto set = OpenSet(row);
        row.Text = "table " + std::to_string(t);
        set->Append(nullptr);
    }
    const auto b = Bytes();
    EXPECT_EQ(b[1024 + 64], 2); // old allocation page is stale
    // The system row body holds the caption length, then the caption, then FATPos.
    const int32_t fatPos =
        LE32(b, 68 + 40 + 4 + static_cast<size_t>(LE32(b, 68 + 40))); // system row FATPos
    EXPECT_GT(fatPos, 4096);
    EXPECT_EQ(LE32(b, 20), 1); // still one system row: rewritten in place
    Reopen();
    // Reopen does not connect. The explicit Open reads the system row, so FATPos reflects the
    // file. The dynamic_cast throws std::bad_cast if the connection is of another type.
    dbms->Connection().Open();
    EXPECT_EQ(dynamic_cast<FileConnectionClass&>(dbms->Connection()).FATPos(), fatPos);
    for (int t = 1; t <= kTables; ++t)
        EXPECT_EQ(Texts(t), std::vector<std::string>{"table " + std::to_string(t)}) << t;
}

TEST_F(DatabaseFile, PageTooCloseToTheEndIsAllocatedAfresh) {
    {
        TextRow row;
        auto set = OpenSet(row);
        AppendRows(row, *set, {"lost"});
    }
    // Only 20 bytes remain after 4096. The table's page is treated as absent, and a fresh page is
    // placed at the current end, 4116.
    std::filesystem::resize_file(path, 4096 + 20);
    Reopen();
    TextRow row;
    auto set = OpenSet(row);
    EXPECT_EQ(set->RecordCount(), 0);
    EXPECT_EQ(set->Page()->PagePos, 4096 + 20);
    AppendRows(row, *set, {"new"});
    set.reset();
    Reopen();
    EXPECT_EQ(Texts(), std::vector<std::string>{"new"});
}

TEST_F(DatabaseFile, PageHeaderCutShortIsAReadError) {
    {
        TextRow row;
        OpenSet(row);
    }
    // One byte more than the previous test, and the result is a read error instead of a fresh
    // page. The two tests pin that boundary.
    std::filesystem::resize_file(path, 4096 + 21);
    Reopen();
    TextRow row;
    // Built directly instead of through OpenSet, so the set outlives the exception and Active can
    // be checked.
    FileSetClass set(row);
    set.SetConnection(&dbms->Connection());
    try {
        set.Open(false, nullptr);
        FAIL() << "opened a page whose header is cut short";
    } catch (const eObjectDB& e) {
        EXPECT_EQ(e.Message(), Local("数据库页面读出错"));
    }
    EXPECT_FALSE(set.Active());
}

TEST_F(DatabaseFile, EmptyTableReusesSpaceFrom68) {
    TextRow row;
    auto set = OpenSet(row);
    AppendRows(row, *set, {"one", "two", "three"});
    set->EmptyTable();
    EXPECT_EQ(set->RecordCount(), 0);
    EXPECT_TRUE(set->Eof());
    EXPECT_TRUE(set->Bof());
    EXPECT_EQ(set->RecNo(), -1);
    // Emptying returns DataEnd to 68, so the next append reuses space from the start of the page
    // without growing it.
    EXPECT_EQ(set->Page()->Header.DataEnd, 68);
    AppendRows(row, *set, {"again"});
    EXPECT_EQ(set->Page()->Rows().RowPos, 68);
    EXPECT_EQ(set->Page()->Header.FirstRow, 68);
    EXPECT_EQ(set->Page()->Header.PageSize, 4096);
    Reopen();
    EXPECT_EQ(Texts(), std::vector<std::string>{"again"});
}

TEST_F(DatabaseFile, BuiltInTablesRefuseToBeEmptied) {
    dbms->Connection().Open();
    SystemObjectClass system;
    FATObjectClass allocation;
    for (BaseObjectClass* object :
         {static_cast<BaseObjectClass*>(&system), static_cast<BaseObjectClass*>(&allocation)}) {
        auto set = OpenSet(*object);
        try {
            set->EmptyTable();
            FAIL();
        } catch (const eObjectDB& e) {
            EXPECT_EQ(e.Message(), Local("系统页不能清除"));
        }
    }
}

TEST_F(DatabaseFile, DropTableMarksThePageAndReadingIgnoresIt) {
    {
        TextRow row;
        auto set = OpenSet(row);
        AppendRows(row, *set, {"kept"});
        set->DropTable();
    }
    // Status 3 marks the dropped page. After Reopen, the row is still read from it.
    EXPECT_EQ(Bytes()[4096 + 64], 3);
    Reopen();
    EXPECT_EQ(Texts(), std::vector<std::string>{"kept"});
}

TEST_F(DatabaseFile, PageHeaderStampComesFromTheConnectionClock) {
    // This clock replaces the fixed one Reopen installed, so the stamp at +56 shows the page takes
    // its value from the connection.
    dbms->Connection().SetClock([] { return 44000.5; });
    TextRow row;
    auto set = OpenSet(row);
    AppendRows(row, *set, {"x"});
    EXPECT_EQ(LEDouble(Bytes(), 4096 + 56), 44000.5);
}
