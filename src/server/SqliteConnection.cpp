/*
 * Wraps one SQLite handle. The constructor configures it by role. Prepare keeps one compiled
 * statement per SQL text and lends it out as a Statement, which resets and unbinds it when it
 * goes, so it can be reused. Transaction holds the write lock from its start and rolls back unless
 * committed. Fail turns SQLite errors into ServerStore::Full, ServerStore::Busy or a plain
 * Exception.
 */
#include "server/SqliteConnection.h"

#include "foundation/Exception.h"
#include "server/ServerStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>

namespace vorel {

namespace {

// EMFILE is the process's descriptor limit and ENFILE the system's. Both may clear soon, so they
// map to Busy.
bool OutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

} // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file, Role role) {
    // Each connection is used by one thread at a time: SQLite's own mutexes
    // would only add cost.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX |
                      (role == Role::Writer ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 usually returns a handle even when it fails, so the message and errno
        // are read from it before closing. A null handle means it could not allocate one.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        const bool noDescriptor = db_ && OutOfDescriptors(sqlite3_system_errno(db_));
        sqlite3_close(db_);
        if (noDescriptor)
            throw ServerStore::Busy("Cannot open the database " + file.string() + ": " + message);
        throw Exception("Cannot open the database " + file.string() + ": " + message);
    }
    // Other processes (the administration commands) may hold the write lock
    // for a moment.
    sqlite3_busy_timeout(db_, 5000);
    // The destructor does not run when a constructor throws, so the handle is closed here before
    // rethrowing.
    try {
        if (role == Role::Writer) {
            // WAL lets readers go on while the writer writes. FULL syncs on each commit, so a
            // committed write survives a crash.
            Exec("PRAGMA journal_mode=WAL");
            Exec("PRAGMA synchronous=FULL");
        } else {
            // Reader connections refuse any statement that would change the database.
            Exec("PRAGMA query_only=1");
        }
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

SqliteConnection::~SqliteConnection() {
    // Cached statements are finalized first, because sqlite3_close refuses a handle that still has
    // live statements.
    for (auto& [sql, statement] : statements_)
        sqlite3_finalize(statement);
    sqlite3_close(db_);
}

void SqliteConnection::Fail(int rc) const {
    const std::string message = std::string("Database: ") + sqlite3_errmsg(db_);
    // The low byte is the primary result code, so extended codes such as disk-full variants match
    // too. Every path throws.
    if ((rc & 0xFF) == SQLITE_FULL)
        throw ServerStore::Full(message);
    if (OutOfDescriptors(sqlite3_system_errno(db_)))
        throw ServerStore::Busy(message);
    throw Exception(message);
}

// sql is a string literal: the kept statement is found by its text.
SqliteConnection::Statement SqliteConnection::Prepare(const char* sql) {
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
        sqlite3_stmt* statement = nullptr;
        // The first call compiles with SQLITE_PREPARE_PERSISTENT, and later calls with the same
        // text reuse it. Two live Statements from the same text share one handle.
        const int rc =
            sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (rc != SQLITE_OK)
            Fail(rc);
        found = statements_.emplace(sql, statement).first;
    }
    return Statement(*this, found->second);
}

void SqliteConnection::Exec(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        Fail(rc);
}

int64_t SqliteConnection::LastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

int64_t SqliteConnection::Changes() const {
    return sqlite3_changes64(db_);
}

void SqliteConnection::LimitSize(int64_t bytes) {
    auto pageSize = Prepare("PRAGMA page_size");
    // If the page_size query yields no row, 4096 is assumed. Example: 1 GiB / 4096 gives
    // max_page_count=262144, and any limit is at least one page.
    const int64_t page = pageSize.Step() ? pageSize.Int(0) : 4096;
    const std::string sql =
        "PRAGMA max_page_count=" + std::to_string(std::max<int64_t>(1, bytes / page));
    Exec(sql.c_str());
}

SqliteConnection::Statement::Statement(SqliteConnection& connection, sqlite3_stmt* statement)
    : connection_(connection), statement_(statement) {}

SqliteConnection::Statement::~Statement() {
    // Resetting and clearing the bindings leaves the cached statement fresh for the next Prepare
    // and drops the copied blobs.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

SqliteConnection::Statement& SqliteConnection::Statement::Bind(int index, int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
}

SqliteConnection::Statement& SqliteConnection::Statement::Bind(int index,
                                                               const std::string& value) {
    // The value is bound as a blob, so the 8-bit bytes are stored unchanged. SQLITE_TRANSIENT
    // copies them, so the string may go before Step.
    sqlite3_bind_blob64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT);
    return *this;
}

bool SqliteConnection::Statement::Step() {
    // True for each row and false at the end. Any other code reaches Fail, which throws.
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    connection_.Fail(rc);
}

bool SqliteConnection::Statement::Run() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_DONE)
        return true;
    // A constraint violation, such as a duplicate in a unique column, yields false instead of
    // throwing.
    if ((rc & 0xFF) == SQLITE_CONSTRAINT)
        return false;
    connection_.Fail(rc);
}

int64_t SqliteConnection::Statement::Int(int column) {
    return sqlite3_column_int64(statement_, column);
}

std::string SqliteConnection::Statement::Text(int column) {
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    // A NULL column or an empty value both give an empty string.
    if (data == nullptr || size <= 0)
        return {};
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

SqliteConnection::Transaction::Transaction(SqliteConnection& connection) : connection_(connection) {
    // IMMEDIATE takes the write lock at once, waiting up to the busy timeout, instead of at the
    // first write.
    connection_.Exec("BEGIN IMMEDIATE");
}

SqliteConnection::Transaction::~Transaction() {
    // Autocommit off means the transaction is still open: Commit was not called or failed. A
    // destructor cannot throw, so the result is ignored.
    if (sqlite3_get_autocommit(connection_.db_) == 0)
        sqlite3_exec(connection_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteConnection::Transaction::Commit() {
    // If COMMIT fails, Fail throws, and the destructor then rolls back the still-open transaction.
    connection_.Exec("COMMIT");
}

} // namespace vorel
