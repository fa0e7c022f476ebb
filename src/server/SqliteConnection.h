#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace vorel {

// One connection to the store's SQLite file, used by one thread at a time.
// Its statements are prepared once and kept. Failures raise Exception with
// SQLite's own message; a lack of space raises ServerStore::Full.
class SqliteConnection {
public:
    enum class Role { Writer, Reader };

    SqliteConnection(const std::filesystem::path& file, Role role);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // A kept statement, reset and unbound when this goes.
    class Statement {
    public:
        Statement(SqliteConnection& connection, sqlite3_stmt* statement);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        Statement& Bind(int index, int64_t value);
        Statement& Bind(int index, const std::string& value);
        // True while a row is available.
        bool Step();
        // Runs a statement that returns no rows; false on a constraint failure.
        bool Run();
        int64_t Int(int column);
        std::string Text(int column);

    private:
        SqliteConnection& connection_;
        sqlite3_stmt* statement_;
    };

    // The writer's transaction: rolled back when it goes uncommitted, also
    // after SQLite ended it by itself (as it does on a full disk), so that
    // the first failure is the one reported.
    class Transaction {
    public:
        explicit Transaction(SqliteConnection& connection);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void Commit();

    private:
        SqliteConnection& connection_;
    };

    Statement Prepare(const char* sql);
    void Exec(const char* sql);
    int64_t LastInsertId() const;
    int64_t Changes() const;
    // Caps the database file; beyond it writes fail as on a full disk.
    void LimitSize(int64_t bytes);

    // Raises the failure that SQLite's result code rc stands for.
    [[noreturn]] void Fail(int rc) const;

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string_view, sqlite3_stmt*> statements_;
};

} // namespace vorel
