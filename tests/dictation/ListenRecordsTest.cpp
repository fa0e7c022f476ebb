/*
 * Tests ListenItemClass, one saved dictation holding titles, a date and foreign text and answer
 * pairs in order, and ListenListClass, a page of ten record slots filled newest first from a given
 * index. Items are saved into a table in a temporary database and read back through an opened set.
 * The tests check index errors, a full round trip, the block written for no answers, a block that
 * does not decompress, paging over 25 records, an empty table, and deleting or emptying the table.
 */
#include "dictation/ListenItemClass.h"
#include "dictation/ListenListClass.h"
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "net/EZlibError.h"
#include "objectdb/ObjectDBMSClass.h"
#include "objectdb/VirtualSetClass.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace vorel;

namespace {

std::string Numbered(const char* prefix, int number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

class ListenRecords : public ::testing::Test {
protected:
    ListenRecords() { dbms.Connection().SetDatabaseName(dir.File("listen.xDB")); }

    void SaveRecords(int count, int answersEach = 1) {
        for (int i = 0; i < count; ++i) {
            ListenItemClass item;
            item.SetLessonTitle(Numbered("L", i));
            item.SetDictationTitle(Numbered("T", i));
            // Each record gets a distinct date.
            item.SetDictationDate(40000.0 + i);
            for (int j = 0; j < answersEach; ++j)
                item.AddAnswer(Numbered("foreign ", j), Numbered("typed ", j));
            item.SaveRecord(dbms);
        }
    }

    // The lesson titles of the page loaded from start.
    std::vector<std::string> Page(ListenListClass& page, VirtualSetClass& records, int start) {
        // LoadRecord appends to the answers already held, so the slots are cleared first or
        // answers of the previous page would remain.
        page.ClearPage();
        page.LoadPage(start, records);
        std::vector<std::string> titles;
        // Filled is the number of slots loaded, or -1 when no page was loaded.
        for (int i = 0; i < page.Filled; ++i)
            titles.push_back(page.Slot(i).GetLessonTitle());
        return titles;
    }

    static std::vector<std::string> Titles(int from, int to) {
        std::vector<std::string> titles;
        for (int i = from; i >= to; --i)
            titles.push_back(Numbered("L", i));
        return titles;
    }

    test::TempDir dir;
    ObjectDBMSClass dbms;
};

} // namespace

TEST_F(ListenRecords, AnswersAreKeptInOrderAndIndexesChecked) {
    ListenItemClass item;
    // AddAnswer returns the stored entry; the reference stays usable after a second AddAnswer, and
    // changing it changes the stored answer.
    ListenSaveRec& kept = item.AddAnswer("bonjour", "");
    item.AddAnswer("merci", "merci");
    kept.Answer = "bonjou";
    EXPECT_EQ(item.GetForeignText(0), "bonjour");
    EXPECT_EQ(item.GetAnswer(0), "bonjou");
    EXPECT_EQ(item.GetAnswer(1), "merci");
    // With two entries, -1 and 2 are both out of range; answers and foreign texts each raise their
    // own message.
    for (int bad : {-1, 2}) {
        try {
            item.GetAnswer(bad);
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), Local("取听写文本时，下标出界"));
        }
        try {
            item.GetForeignText(bad);
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), Local("取听写原文时，下标出界"));
        }
    }
}

TEST_F(ListenRecords, SavedRecordLoadsBackWithItsAnswers) {
    ListenItemClass item;
    item.SetLessonTitle(Local("第一课"));
    item.SetDictationTitle("A - B");
    item.SetDictationDate(45123.5);
    item.AddAnswer("one", "1");
    item.AddAnswer("two", "");
    item.AddAnswer("three", "3");
    item.SaveRecord(dbms);

    ListenItemClass loaded;
    auto set = dbms.OpenTable(*loaded.RowObject);
    set->Open(true, nullptr);
    loaded.LoadRecord();
    EXPECT_EQ(loaded.GetLessonTitle(), Local("第一课"));
    EXPECT_EQ(loaded.GetDictationTitle(), "A - B");
    EXPECT_EQ(loaded.GetDictationDate(), 45123.5);
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.GetForeignText(1), "two");
    EXPECT_EQ(loaded.GetAnswer(1), "");
    EXPECT_EQ(loaded.GetAnswer(2), "3");
    loaded.LoadRecord(); // appends; the list is not emptied first
    EXPECT_EQ(loaded.Count(), 6);
}

TEST_F(ListenRecords, RecordWithoutAnswersStoresAnEmptyZlibStream) {
    ListenItemClass item;
    item.SaveRecord(dbms);
    auto& block = item.RowObject->Answers;
    // No answers still give a full zlib stream of empty input rather than an empty block, and it
    // loads back as zero answers.
    ASSERT_EQ(block.GetSize(), 8);
    EXPECT_EQ(std::string(block.Memory(), 8), std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    ListenItemClass loaded;
    auto set = dbms.OpenTable(*loaded.RowObject);
    set->Open(true, nullptr);
    loaded.LoadRecord();
    EXPECT_EQ(loaded.Count(), 0);
}

TEST_F(ListenRecords, AnswerBlockThatDoesNotDecompressRaises) {
    ListenItemClass item;
    item.RowObject->Answers.WriteText("not a zlib stream");
    try {
        // Unlike the pager's readable load, LoadRecord throws on a block that does not decompress
        // and keeps no answers.
        item.LoadRecord();
        FAIL();
    } catch (const EZlibError& e) {
        EXPECT_EQ(e.Message(), "error");
    }
    EXPECT_EQ(item.Count(), 0);
}

TEST_F(ListenRecords, TwentyFiveRecordsPageNewestFirst) {
    SaveRecords(25, 2);
    ListenItemObject rowObject;
    auto records = dbms.OpenTable(rowObject);
    records->Open(false, nullptr);
    ListenListClass page;
    // The page always has ten slots, whether or not any are filled.
    EXPECT_EQ(page.Capacity(), 10);
    EXPECT_EQ(page.Count(), 10);
    // First page, then older pages down to record 0 alone, then newer again.
    EXPECT_EQ(Page(page, *records, 24), Titles(24, 15));
    EXPECT_EQ(Page(page, *records, 14), Titles(14, 5));
    EXPECT_EQ(Page(page, *records, 4), Titles(4, 0));
    EXPECT_EQ(Page(page, *records, 0), Titles(0, 0));
    EXPECT_EQ(Page(page, *records, 10), Titles(10, 1));
    EXPECT_EQ(Page(page, *records, 20), Titles(20, 11));
    EXPECT_EQ(Page(page, *records, 24), Titles(24, 15));
    // Slot 3 of the page from 24 holds L21 with both its answers.
    EXPECT_EQ(page.Slot(3).Count(), 2);
    EXPECT_EQ(page.Slot(3).GetAnswer(1), "typed 1");
    page.ClearPage();
    EXPECT_EQ(page.Slot(3).Count(), 0);
}

TEST_F(ListenRecords, EmptyTableLoadsNoPage) {
    ListenItemObject rowObject;
    auto records = dbms.OpenTable(rowObject);
    records->Open(false, nullptr);
    EXPECT_EQ(records->RecordCount(), 0);
    ListenListClass page;
    // A start of -1 loads nothing and leaves Filled at -1.
    page.LoadPage(-1, *records);
    EXPECT_EQ(page.Filled, -1);
    page.ClearPage(); // nothing to clear
}

TEST_F(ListenRecords, DeletingAndEmptyingTheTable) {
    SaveRecords(3);
    ListenItemObject rowObject;
    auto records = dbms.OpenTable(rowObject);
    records->Open(false, nullptr);
    // Removes L2, leaving two records, so the page starts at index 1.
    records->MoveTo(2, true, nullptr);
    records->Delete(true, nullptr);
    ListenListClass page;
    EXPECT_EQ(Page(page, *records, records->RecordCount() - 1), Titles(1, 0));
    // After emptying, the start becomes -1 and no page is loaded.
    records->EmptyTable();
    EXPECT_EQ(Page(page, *records, records->RecordCount() - 1), std::vector<std::string>{});
    EXPECT_EQ(page.Filled, -1);
}
