// Dictation records in our database file against SQLite doing the same work
// in the same run. Appends are durable on both sides: each save is its own
// transaction through a rollback journal and flushed to disk, the folder
// too once the journal is deleted (SQLite with journal_mode=DELETE,
// synchronous=EXTRA), the two sides taking turns every ten saves. Then the
// table is filled up to 10,000 records of 5 answers in transactions of 200
// saves, and paged through newest first, ten at a time (the best of five
// passes on each side). Both sides compress the answers and store the same
// row bytes. Figures are our time (or size) over SQLite's.
#include "BenchTiming.h"
#include "SqliteRecords.h"
#include "dictation/ListenItemClass.h"
#include "dictation/ListenListClass.h"
#include "foundation/MemoryStreamClass.h"
#include "net/ZLibClass.h"
#include "objectdb/DatabaseTransaction.h"
#include "objectdb/ObjectDBMSClass.h"
#include "objectdb/VirtualSetClass.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace vorel;
using namespace vorel::bench;
namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 10000;
constexpr int kDurableSaves = 200;
constexpr int kDurableRound = 10;
constexpr int kPagingPasses = 5;
constexpr int kAnswers = 5;
constexpr int kPage = ListenListClass::kPageSize;

void Fill(ListenItemClass& item, int n) {
    item.SetLessonTitle("Lesson " + std::to_string(n % 40));
    item.SetDictationTitle("Section " + std::to_string(n % 7) + " - Sentence " + std::to_string(n));
    item.SetDictationDate(45000.0 + n / 1000.0);
    for (int a = 0; a < kAnswers; ++a) {
        std::string text = "The quick brown fox number ";
        text += std::to_string(n * kAnswers + a);
        text += " jumps over the lazy dog.";
        item.AddAnswer(text, text.substr(0, text.size() - static_cast<size_t>(a)));
    }
}

// count saves from record first on; in transactions of kBatch saves when
// batched, otherwise each save is its own.
constexpr int kBatch = 200;

double OurAppend(ObjectDBMSClass& dbms, int first, int count, bool batched) {
    const auto start = Clock::now();
    std::optional<DatabaseTransaction> transaction;
    for (int n = first; n < first + count; ++n) {
        if (batched && !transaction)
            transaction.emplace(dbms.Connection());
        ListenItemClass item;
        Fill(item, n);
        item.SaveRecord(dbms);
        if (transaction && ((n - first + 1) % kBatch == 0 || n + 1 == first + count)) {
            transaction->Commit();
            transaction.reset();
        }
    }
    return SecondsSince(start);
}

double OurPaging(ObjectDBMSClass& dbms, int64_t& answers) {
    const auto start = Clock::now();
    ListenItemObject rowObject;
    auto records = dbms.OpenTable(rowObject);
    records->Open(false, nullptr);
    ListenListClass page;
    for (int top = records->RecordCount() - 1; top >= 0; top -= kPage) {
        page.ClearPage();
        page.LoadPage(top, *records);
        for (int i = 0; i < page.Filled; ++i)
            answers += page.Slot(i).Count();
    }
    return SecondsSince(start);
}

double SqliteAppend(sqlite3* db, int first, int count, bool batched) {
    const auto start = Clock::now();
    Statement insert(db, "INSERT INTO records(body) VALUES(?)");
    for (int n = first; n < first + count; ++n) {
        if (batched && (n - first) % kBatch == 0)
            Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        ListenItemClass item;
        Fill(item, n);
        // The same compression and row body as our SaveRecord.
        MemoryStreamClass plain, body;
        for (int a = 0; a < item.Count(); ++a) {
            plain.WriteString(item.GetForeignText(a));
            plain.WriteString(item.GetAnswer(a));
        }
        plain.SetPosition(0);
        item.RowObject->Answers.Reset();
        ZLibClass().Compress(plain, item.RowObject->Answers);
        item.RowObject->SaveToStream(body);
        sqlite3_bind_blob(insert.s, 1, body.Memory(), static_cast<int>(body.GetSize()),
                          SQLITE_STATIC);
        Check(sqlite3_step(insert.s), db);
        sqlite3_reset(insert.s);
        if (batched && ((n - first + 1) % kBatch == 0 || n + 1 == first + count))
            Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }
    return SecondsSince(start);
}

double SqlitePaging(sqlite3* db, int64_t& answers) {
    const auto start = Clock::now();
    ForEachRowNewestFirst(db, kRecords, kPage, [&](sqlite3_stmt* row) {
        MemoryStreamClass body;
        body.WriteBuffer(sqlite3_column_blob(row, 0), sqlite3_column_bytes(row, 0));
        body.SetPosition(0);
        ListenItemClass item;
        item.RowObject->LoadFromStream(body);
        item.LoadRecord();
        answers += item.Count();
    });
    return SecondsSince(start);
}

} // namespace

int main() {
    const fs::path dir =
        fs::temp_directory_path() / ("vorel-bench-objectdb-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string ours = (dir / "bench.xDB").string();
    const std::string theirs = (dir / "bench.sqlite").string();

    ObjectDBMSClass dbms;
    dbms.Connection().SetDatabaseName(ours);
    dbms.Connection().Open();

    sqlite3* db = OpenRecords(theirs, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA;");

    // The two sides take turns, so that a slow spell of the machine falls on
    // both: durable saves in rounds (summed), paging passes (the best of each).
    double ourAppend = 0, sqliteAppend = 0;
    for (int first = 0; first < kDurableSaves; first += kDurableRound) {
        ourAppend += OurAppend(dbms, first, kDurableRound, false);
        sqliteAppend += SqliteAppend(db, first, kDurableRound, false);
    }
    const int rest = kRecords - kDurableSaves;
    const double ourLoad = OurAppend(dbms, kDurableSaves, rest, true);
    const double sqliteLoad = SqliteAppend(db, kDurableSaves, rest, true);
    int64_t ourAnswers = 0, sqliteAnswers = 0;
    double ourPaging = 0, sqlitePaging = 0;
    for (int pass = 0; pass < kPagingPasses; ++pass) {
        ourAnswers = sqliteAnswers = 0;
        const double ourPass = OurPaging(dbms, ourAnswers);
        const double sqlitePass = SqlitePaging(db, sqliteAnswers);
        ourPaging = pass == 0 ? ourPass : std::min(ourPaging, ourPass);
        sqlitePaging = pass == 0 ? sqlitePass : std::min(sqlitePaging, sqlitePass);
    }
    sqlite3_close(db);

    if (ourAnswers != int64_t{kRecords} * kAnswers || sqliteAnswers != ourAnswers) {
        std::fprintf(stderr, "paging read %lld and %lld answers\n",
                     static_cast<long long>(ourAnswers), static_cast<long long>(sqliteAnswers));
        return 1;
    }
    const std::uintmax_t sqliteSize = fs::file_size(theirs);
    std::error_code ignored;
    const double fileRatio =
        static_cast<double>(fs::file_size(ours)) / static_cast<double>(sqliteSize);

    std::printf("db-append-ratio: %.3f\n", ourAppend / sqliteAppend);
    std::printf("db-load-ratio: %.3f\n", ourLoad / sqliteLoad);
    std::printf("db-page-ratio: %.3f\n", ourPaging / sqlitePaging);
    std::printf("db-file-ratio: %.3f\n", fileRatio);
    fs::remove_all(dir, ignored);
    return 0;
}
