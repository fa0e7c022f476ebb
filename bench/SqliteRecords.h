#pragma once

// The SQLite side of the database benchmarks: a table of record bodies,
// filled and paged through newest first like the program's own lists.

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace vorel::bench {

inline void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

struct Statement {
    Statement(sqlite3* db, const char* sql) {
        Check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db);
    }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* s = nullptr;
};

// Opens path with the given pragmas and creates the empty records table.
inline sqlite3* OpenRecords(const std::string& path, const std::string& pragmas) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.c_str(), &db), db);
    const std::string sql =
        pragmas + "CREATE TABLE records(id INTEGER PRIMARY KEY, body BLOB NOT NULL);";
    Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
    return db;
}

// Reads records..1 ten at a time, newest first; row gets each page's statement
// stepped onto one row (its body is column 0).
template <class Row> void ForEachRowNewestFirst(sqlite3* db, int records, int page, Row row) {
    Statement select(db, "SELECT body FROM records WHERE id <= ? ORDER BY id DESC LIMIT 10");
    for (int top = records; top >= 1; top -= page) {
        sqlite3_bind_int(select.s, 1, top);
        while (sqlite3_step(select.s) == SQLITE_ROW)
            row(select.s);
        sqlite3_reset(select.s);
    }
}

} // namespace vorel::bench
