#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorel {

// One libpq connection with named prepared statements. Parameters go as
// text (numbers) or raw bytes (texts, bytea); results come back in binary
// form. Errors raise Exception, a full disk or a quota ServerStore::Full, and
// what passes with time ServerStore::Busy: no connection to be had, a lost
// one, a statement or lock timeout, a deadlock.
class PgConnection {
public:
    struct Param {
        std::string value;
        bool bytes = false;
    };
    static Param Bytes(const std::string& value) { return {value, true}; }
    static Param Number(int64_t value) { return {std::to_string(value), false}; }

    // A result, released with the object.
    class Result {
    public:
        explicit Result(PGresult* result) : result_(result, &PQclear) {}
        int Rows() const { return PQntuples(result_.get()); }
        int64_t Affected() const;
        bool Null(int row, int column) const { return PQgetisnull(result_.get(), row, column); }
        // A bigint, integer or boolean column.
        int64_t Int(int row, int column) const;
        std::string Text(int row, int column) const;

    private:
        friend class PgConnection;
        std::unique_ptr<PGresult, decltype(&PQclear)> result_;
    };

    // applicationName: how the connection shows in pg_stat_activity, unless
    // the connection string names another.
    explicit PgConnection(const std::string& connection,
                          const char* applicationName = "vorel-server");
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    bool Usable() const { return PQstatus(connection_) == CONNECTION_OK; }
    // For a connection between actions: false when it is not ready for the
    // next one, as when the server has ended it meanwhile (a restart, an idle
    // timeout), which shows as something to read.
    bool StillUp() const;
    // Statements without parameters (schema, transactions).
    void Exec(const char* sql);
    // Prepares the statement under its name on first use on this connection.
    Result Run(const char* name, const char* sql, const std::vector<Param>& params = {});

private:
    [[noreturn]] void Fail(const PGresult* result, const std::string& what);

    PGconn* connection_ = nullptr;
    std::set<std::string> prepared_;
};

// A transaction on one connection, rolled back unless committed.
class PgTransaction {
public:
    PgTransaction(PgConnection& connection, const char* begin = "BEGIN");
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    void Commit();

private:
    PgConnection& connection_;
    bool open_ = true;
};

} // namespace vorel
