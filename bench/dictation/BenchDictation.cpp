// The record viewer's page against SQLite in the same run: with 10,000
// dictation records of 5 answers in the table, show every page newest first
// (load the ten records, decompress their answers, build the lines and score
// every answer), against SQLite reading the same ten records' row bytes.
// records-page-ratio is our time over SQLite's; records-page-load-ratio leaves
// the scoring and the lines out; records-page-decoded-ratio compares that load
// with SQLite's rows decoded the same way (the database's part alone).
#include "BenchTiming.h"
#include "SqliteRecords.h"
#include "dictation/ListenItemClass.h"
#include "dictation/ListenListClass.h"
#include "dictation/ListenPagerClass.h"
#include "foundation/MemoryStreamClass.h"
#include "objectdb/ObjectDBMSClass.h"
#include "objectdb/VirtualSetClass.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace vorel;
using namespace vorel::bench;
namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 10000;
constexpr int kAnswers = 5;
constexpr int kPage = ListenListClass::kPageSize;

// Sentences of a lesson and what a learner typed: some words wrong, missed
// or added.
void Fill(ListenItemClass& item, int n) {
    item.SetLessonTitle("Lesson " + std::to_string(n % 40));
    item.SetDictationTitle("Section " + std::to_string(n % 7));
    item.SetDictationDate(45000.0 + n / 1000.0);
    static const char* const kSentences[][2] = {
        {"I am going home now, because it is late.", "I going home now because it is late"},
        {"The weather is nice today.", "the whether is nice today"},
        {"Could you tell me the way to the station?", "could you tell me the way to station"},
        {"She has lived here for ten years.", "she has lived here for ten years"},
        {"We will meet again next week.", "we will meet again in next week"},
    };
    for (int a = 0; a < kAnswers; ++a)
        item.AddAnswer(kSentences[a][0], kSentences[a][1]);
}

void SaveBoth(ObjectDBMSClass& dbms, sqlite3* db) {
    Statement insert(db, "INSERT INTO records(body) VALUES(?)");
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    for (int n = 0; n < kRecords; ++n) {
        ListenItemClass item;
        Fill(item, n);
        item.SaveRecord(dbms);
        MemoryStreamClass body;
        item.RowObject->SaveToStream(body);
        sqlite3_bind_blob(insert.s, 1, body.Memory(), static_cast<int>(body.GetSize()),
                          SQLITE_STATIC);
        Check(sqlite3_step(insert.s), db);
        sqlite3_reset(insert.s);
    }
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

double ViewerPages(ObjectDBMSClass& dbms, int64_t& lines) {
    const auto start = Clock::now();
    ListenPagerClass pager(dbms);
    pager.Reload(pager.TopIndex());
    while (true) {
        for (int32_t i = 0; i < pager.Count(); ++i)
            lines += static_cast<int64_t>(pager.Lines(i).Lines.size());
        // The page that reaches record 0 is the last one; an older page
        // would show record 0 again.
        if (pager.TopIndex() < kPage)
            break;
        pager.OlderPage();
    }
    return SecondsSince(start);
}

double LoadedPages(ObjectDBMSClass& dbms, int64_t& answers) {
    const auto start = Clock::now();
    ListenItemObject rowObject;
    auto records = dbms.OpenTable(rowObject);
    records->Open(false, nullptr);
    for (int top = records->RecordCount() - 1; top >= 0; top -= kPage) {
        ListenListClass page;
        page.LoadPage(top, *records);
        for (int i = 0; i < page.Filled; ++i)
            answers += page.Slot(i).Count();
    }
    return SecondsSince(start);
}

double SqlitePages(sqlite3* db, int64_t& bytes) {
    const auto start = Clock::now();
    ForEachRowNewestFirst(db, kRecords, kPage, [&](sqlite3_stmt* row) {
        const void* blob = sqlite3_column_blob(row, 0);
        const int size = sqlite3_column_bytes(row, 0);
        if (blob)
            bytes += size;
    });
    return SecondsSince(start);
}

// SQLite's rows decoded as ours are: the row, then its answers inflated.
double SqliteDecodedPages(sqlite3* db, int64_t& answers) {
    const auto start = Clock::now();
    ForEachRowNewestFirst(db, kRecords, kPage, [&](sqlite3_stmt* row) {
        MemoryStreamClass body;
        body.WriteBuffer(sqlite3_column_blob(row, 0), sqlite3_column_bytes(row, 0));
        body.SetPosition(0);
        ListenItemClass item;
        item.RowObject->LoadFromStream(body);
        item.LoadReadable();
        answers += item.Count();
    });
    return SecondsSince(start);
}

} // namespace

int main() {
    const fs::path dir =
        fs::temp_directory_path() / ("vorel-bench-dictation-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string ours = (dir / "Vorel.xDB").string();
    const std::string theirs = (dir / "records.sqlite").string();
    int status = 0;
    try {
        ObjectDBMSClass dbms;
        dbms.Connection().SetDatabaseName(ours);
        dbms.Connection().Open();
        sqlite3* db = OpenRecords(theirs, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
        SaveBoth(dbms, db);

        int64_t lines = 0, answers = 0, bytes = 0, decodedAnswers = 0;
        const double viewer = ViewerPages(dbms, lines);
        const double loaded = LoadedPages(dbms, answers);
        const double sqlite = SqlitePages(db, bytes);
        const double sqliteDecoded = SqliteDecodedPages(db, decodedAnswers);
        sqlite3_close(db);
        if (lines != int64_t{kRecords} * kAnswers * 2 || answers != int64_t{kRecords} * kAnswers ||
            bytes == 0 || decodedAnswers != answers) {
            std::fprintf(stderr, "pages showed %lld lines and %lld answers\n",
                         static_cast<long long>(lines), static_cast<long long>(answers));
            status = 1;
        } else {
            std::printf("records-page-ratio: %.3f\n", viewer / sqlite);
            std::printf("records-page-load-ratio: %.3f\n", loaded / sqlite);
            std::printf("records-page-decoded-ratio: %.3f\n", loaded / sqliteDecoded);
            std::printf("records-page-us: %.1f\n", viewer / (kRecords / kPage) * 1e6);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vorel_bench_dictation: %s\n", failure.what());
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return status;
}
