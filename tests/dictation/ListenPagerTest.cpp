/*
 * Tests ListenPagerClass, which shows saved dictation records ten at a time, newest first, from a
 * database file in a temporary folder. The fixture saves generated records titled L0, L1 and so on
 * in save order, can write a record whose compressed answer block is given as raw bytes, and
 * compresses text with ZLibClass. The tests cover paging both ways, an empty table, deleting
 * single records and the whole table, the lines and score shown for a record, damaged or endlessly
 * inflating answer blocks, and a page read that fails.
 */
#include "dictation/ListenItemClass.h"
#include "dictation/ListenPagerClass.h"
#include "foundation/Exception.h"
#include "foundation/MemoryStreamClass.h"
#include "foundation/TextCodec.h"
#include "net/ZLibClass.h"
#include "objectdb/ObjectDBMSClass.h"
#include "objectdb/VirtualSetClass.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace vorel;

namespace {

class ListenPager : public ::testing::Test {
protected:
    // Each test gets its own database file in its own folder.
    ListenPager() { dbms.Connection().SetDatabaseName(dir.File("Vorel.xDB")); }

    void SaveRecords(int count, int answersEach = 1) {
        for (int i = 0; i < count; ++i) {
            ListenItemClass item;
            std::string title = "L";
            // The counter carries across calls, so titles stay unique and L0 is always the oldest
            // record.
            title += std::to_string(saved++);
            item.SetLessonTitle(title);
            item.SetDictationDate(45000.25);
            for (int j = 0; j < answersEach; ++j) {
                std::string word = "word ";
                word += std::to_string(j);
                item.AddAnswer(word, word);
            }
            item.SaveRecord(dbms);
        }
    }

    // Appends a record whose answer block is exactly block.
    void SaveRawRecord(const std::string& title, const std::string& block) {
        ListenItemClass item;
        item.SetLessonTitle(title);
        // Writing straight into Answers skips the item's own compression, so the stored block is
        // exactly the bytes given.
        item.RowObject->Answers.WriteBuffer(block.data(), static_cast<int32_t>(block.size()));
        auto set = dbms.OpenTable(*item.RowObject);
        set->Open(false, nullptr);
        set->Append(nullptr);
        ++saved;
    }

    static std::string Compressed(const std::string& plain) {
        MemoryStreamClass source;
        source.WriteBuffer(plain.data(), static_cast<int32_t>(plain.size()));
        // WriteBuffer leaves the position at the end, so it is reset before compressing the whole
        // text.
        source.SetPosition(0);
        MemoryStreamClass packed;
        ZLibClass().Compress(source, packed);
        return std::string(packed.Memory(), static_cast<size_t>(packed.GetSize()));
    }

    static std::string Titles(const ListenPagerClass& pager) {
        std::string titles;
        for (int32_t i = 0; i < pager.Count(); ++i)
            titles += (i ? " " : "") + pager.Record(i).GetLessonTitle();
        return titles;
    }

    // "L24 L23 ... L15" for Range(24, 15).
    static std::string Range(int from, int to) {
        std::string titles;
        for (int i = from; i >= to; --i) {
            titles += i == from ? "L" : " L";
            titles += std::to_string(i);
        }
        return titles;
    }

    test::TempDir dir;
    ObjectDBMSClass dbms;
    int saved = 0;
};

} // namespace

// TopIndex is the newest record's index. Older pages step down ten at a time, 24 to 15, 14 to 5,
// then 4 to 0, then record 0 alone; newer pages step up ten from the shown top, 0 to 10 and 20,
// with 30 clamped to 24.
TEST_F(ListenPager, TwentyFiveRecordsPageNewestFirstBothWays) {
    SaveRecords(25);
    ListenPagerClass pager(dbms);
    EXPECT_EQ(pager.TopIndex(), 24);
    pager.Reload(pager.TopIndex());
    EXPECT_EQ(Titles(pager), Range(24, 15));
    const std::pair<bool, std::string> steps[] = {
        {true, Range(14, 5)}, {true, Range(4, 0)}, {true, Range(0, 0)}};
    for (const auto& [older, titles] : steps) {
        EXPECT_TRUE(pager.OlderPage());
        EXPECT_EQ(Titles(pager), titles);
    }
    for (const std::string& titles : {Range(10, 1), Range(20, 11), Range(24, 15)}) {
        EXPECT_TRUE(pager.NewerPage());
        EXPECT_EQ(Titles(pager), titles);
    }
    EXPECT_FALSE(pager.NewerPage());
    EXPECT_EQ(pager.TopIndex(), 24);
}

TEST_F(ListenPager, EmptyTableShowsNothing) {
    ListenPagerClass pager(dbms);
    // -1 means there is no record to show.
    EXPECT_EQ(pager.TopIndex(), -1);
    pager.Reload(pager.TopIndex());
    EXPECT_EQ(pager.Count(), 0);
    EXPECT_FALSE(pager.NewerPage());
    pager.DeleteRecord(0); // no record on show: nothing to act on
    EXPECT_EQ(pager.RecordCount(), 0);
}

TEST_F(ListenPager, DeletingTheNewestAndThenAClickedRecord) {
    SaveRecords(12);
    ListenPagerClass pager(dbms);
    pager.Reload(pager.TopIndex());
    // Deleting the newest record lowers the top to 10 and the page shows L10 to L1.
    pager.DeleteRecord(0);
    EXPECT_EQ(pager.TopIndex(), 10);
    EXPECT_EQ(Titles(pager), Range(10, 1));
    // A deleted line is filled from below, so L0 moves onto the page.
    pager.DeleteRecord(3); // L7
    EXPECT_EQ(Titles(pager), "L10 L9 L8 L6 L5 L4 L3 L2 L1 L0");
    EXPECT_EQ(pager.RecordCount(), 10);
}

// Each answer becomes two lines, foreign text then answer. The score counts 3 of 6 foreign words
// right, "one", "two" and "three", giving 50 percent.
TEST_F(ListenPager, ARecordWithThreeAnswersHasSixLinesAndAScore) {
    ListenItemClass item;
    item.SetLessonTitle("L0");
    item.AddAnswer("one two", "one two");
    item.AddAnswer("three four", "three");
    item.AddAnswer("five six", "");
    item.SaveRecord(dbms);
    ListenPagerClass pager(dbms);
    pager.Reload(pager.TopIndex());
    ASSERT_EQ(pager.Count(), 1);
    const auto& shown = pager.Lines(0);
    ASSERT_EQ(shown.Lines.size(), 6u);
    const char* texts[] = {"one two", "one two", "three four", "three", "five six", ""};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(shown.Lines[i].Kind, i % 2 ? DispRec::kAnswer : DispRec::kForeignText);
        EXPECT_EQ(shown.Lines[i].Text, texts[i]);
    }
    EXPECT_EQ(shown.Right, 3);
    EXPECT_EQ(shown.ForeignWords, 6);
    EXPECT_EQ(shown.Percent(), 50);
}

TEST_F(ListenPager, DeleteAllEmptiesTheTableForTheNextViewer) {
    SaveRecords(3);
    {
        ListenPagerClass pager(dbms);
        pager.Reload(pager.TopIndex());
        // The table is emptied but this pager keeps its top index; only a new pager reads -1.
        pager.DeleteAll();
        EXPECT_EQ(pager.Count(), 0);
        EXPECT_EQ(pager.TopIndex(), 2);
        EXPECT_FALSE(pager.NewerPage());
    }
    ListenPagerClass reopened(dbms);
    reopened.Reload(reopened.TopIndex());
    EXPECT_EQ(reopened.TopIndex(), -1);
    EXPECT_EQ(reopened.Count(), 0);
}

TEST_F(ListenPager, DamagedAnswerBlocksShowWhatCouldBeReadAndCanBeDeleted) {
    SaveRecords(1);
    // Answer blocks of four kinds are saved between two good records: bytes that are not zlib, a
    // complete stream of text cut by two bytes, and a stream missing its last six bytes.
    SaveRawRecord("garbage", "not a zlib stream");
    std::string pair;
    {
        MemoryStreamClass plain;
        plain.WriteString("foreign one");
        plain.WriteString("typed one");
        plain.WriteString("foreign two");
        plain.WriteString("typed");
        pair.assign(plain.Memory(), static_cast<size_t>(plain.GetSize()));
    }
    SaveRawRecord("cut", Compressed(pair.substr(0, pair.size() - 2)));
    const std::string whole = Compressed(pair);
    SaveRawRecord("truncated", whole.substr(0, whole.size() - 6));
    SaveRecords(1);

    ListenPagerClass pager(dbms);
    pager.Reload(pager.TopIndex());
    ASSERT_EQ(Titles(pager), "L4 truncated cut garbage L0");
    EXPECT_FALSE(pager.Record(0).Damaged);
    EXPECT_TRUE(pager.Record(1).Damaged);
    EXPECT_TRUE(pager.Record(2).Damaged);
    // The readable pairs are kept; the cut leaves the last answer as "typ".
    ASSERT_EQ(pager.Record(2).Count(), 2);
    EXPECT_EQ(pager.Record(2).GetAnswer(0), "typed one");
    EXPECT_EQ(pager.Record(2).GetAnswer(1), "typ");
    EXPECT_TRUE(pager.Record(3).Damaged);
    // Bytes that are not zlib give a damaged record with no answers, which can still be deleted.
    EXPECT_EQ(pager.Record(3).Count(), 0);
    EXPECT_FALSE(pager.Record(4).Damaged);

    pager.DeleteRecord(3);
    EXPECT_EQ(Titles(pager), "L4 truncated cut L0");
}

TEST_F(ListenPager, AnAnswerBlockInflatingWithoutEndIsCutAtTheLimit) {
    MemoryStreamClass plain;
    plain.WriteString("foreign");
    plain.WriteString("typed");
    // A length this large makes the second foreign text run past everything the stream holds.
    plain.WriteLongInt(0x7ffffff0); // a foreign text that never ends
    // The stream is extended to 1 MiB and rewound so Compress reads it from the start.
    plain.SetSize(1 << 20);
    plain.SetPosition(0);
    ListenItemClass item;
    ZLibClass().Compress(plain, item.RowObject->Answers);
    // Inflation stops at the 64 KiB limit, the record is marked damaged, and what was read so far
    // is kept.
    item.LoadReadable(64 * 1024);
    EXPECT_TRUE(item.Damaged);
    ASSERT_EQ(item.Count(), 2);
    EXPECT_EQ(item.GetAnswer(0), "typed");
    EXPECT_LE(item.GetForeignText(1).size(), 64u * 1024);
}

TEST_F(ListenPager, APageThatCannotBeReadLeavesTheShownPageAndItsDeletion) {
    SaveRecords(25, 3);
    const std::string file = dir.File("Vorel.xDB");
    ListenPagerClass pager(dbms);
    pager.Reload(pager.TopIndex());
    ASSERT_EQ(Titles(pager), Range(24, 15));

    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Cutting the file to 600 bytes makes the next page read fail; the pager keeps its top and
    // shown titles.
    std::filesystem::resize_file(file, 600);
    EXPECT_THROW(pager.OlderPage(), Exception);
    EXPECT_EQ(pager.TopIndex(), 24);
    EXPECT_EQ(Titles(pager), Range(24, 15));
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // After the file is restored, deleting from the still-shown page works and L14 fills the gap.
    pager.DeleteRecord(2); // the record shown on the third line: L22
    EXPECT_EQ(Titles(pager), "L24 L23 L21 L20 L19 L18 L17 L16 L15 L14");
}
