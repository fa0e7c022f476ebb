/*
 * Wraps one libpq connection. Statements are prepared once per name and then run with parameters,
 * results come back in binary, and Fail sorts every failure into Full, Busy or a plain Exception.
 * Passing decides which SQLSTATE codes make a failure Busy. Result owns a PGresult and reads its
 * cells, and PgTransaction begins a transaction on construction and rolls it back on destruction
 * unless Commit ran.
 */
#include "server/PgConnection.h"

#include "foundation/Exception.h"
#include "foundation/TextParsing.h"
#include "server/ServerStore.h"

#include <endian.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace vorel {

namespace {

// Errors that pass with time: the server restarting or stopping (57P01-3),
// out of connection slots (53300), a lost connection (class 08), a statement
// or lock timeout (57014, 55P03), an idle session ended (57P05), a deadlock
// or serialisation failure (40P01, 40001).
bool Passing(const char* state) {
    static constexpr std::array<std::string_view, 9> kStates = {
        "57P01", "57P02", "57P03", "53300", "57014", "55P03", "57P05", "40P01", "40001"};
    // A missing state, from no result or no SQLSTATE, becomes the empty string, which matches none
    // of them.
    const std::string_view s(state ? state : "");
    return s.starts_with("08") || std::find(kStates.begin(), kStates.end(), s) != kStates.end();
}

} // namespace

PgConnection::PgConnection(const std::string& connection, const char* applicationName) {
    // The connection string comes last, so that what it says wins.
    const char* keys[] = {"application_name", "connect_timeout", "dbname", nullptr};
    const char* values[] = {applicationName, "10", connection.c_str(), nullptr};
    // The last argument asks libpq to expand the dbname value as a full connection string, whose
    // keys then override the ones listed before it.
    connection_ = PQconnectdbParams(keys, values, 1);
    if (!Usable()) {
        // PQconnectdbParams returns null only when it cannot allocate, hence the fallback message.
        const std::string message = connection_ ? PQerrorMessage(connection_) : "out of memory";
        PQfinish(connection_);
        // Most often the server is starting, stopping or out of slots.
        throw ServerStore::Busy("Cannot connect to PostgreSQL: " + message);
    }
}

PgConnection::~PgConnection() {
    PQfinish(connection_);
}

bool PgConnection::StillUp() const {
    pollfd watched{PQsocket(connection_), POLLIN, 0};
    // Counts as up only when idle outside a transaction with nothing to read; poll with a zero
    // timeout reports unasked data or a closed socket alike, and either one fails the check.
    return Usable() && PQtransactionStatus(connection_) == PQTRANS_IDLE && watched.fd >= 0 &&
           ::poll(&watched, 1, 0) == 0;
}

void PgConnection::Fail(const PGresult* result, const std::string& what) {
    // The SQLSTATE comes from the result when there is one; without a result the choice falls to
    // whether the connection is still usable.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string message = what + ": " + PQerrorMessage(connection_);
    // 53100: the database server's disk is full.
    if (state && std::strcmp(state, "53100") == 0)
        throw ServerStore::Full(message);
    // A connection that is no longer usable makes any error Busy as well.
    if (Passing(state) || !Usable())
        throw ServerStore::Busy(message);
    throw Exception(message);
}

void PgConnection::Exec(const char* sql) {
    Result result(PQexec(connection_, sql));
    const auto status = PQresultStatus(result.result_.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        Fail(result.result_.get(), "PostgreSQL");
}

PgConnection::Result PgConnection::Run(const char* name, const char* sql,
                                       const std::vector<Param>& params) {
    // prepared_ remembers the names prepared on this connection, so each statement is prepared
    // once and later runs send only its parameters.
    if (!prepared_.contains(name)) {
        Result prepared(PQprepare(connection_, name, sql, 0, nullptr));
        if (PQresultStatus(prepared.result_.get()) != PGRES_COMMAND_OK)
            Fail(prepared.result_.get(), std::string("Cannot prepare ") + name);
        prepared_.insert(name);
    }
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const auto& p : params) {
        values.push_back(p.value.data());
        lengths.push_back(static_cast<int>(p.value.size()));
        formats.push_back(p.bytes ? 1 : 0);
    }
    Result result(PQexecPrepared(connection_, name, static_cast<int>(params.size()), values.data(),
                                 lengths.data(), formats.data(), 1));
    const auto status = PQresultStatus(result.result_.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        Fail(result.result_.get(), name);
    return result;
}

int64_t PgConnection::Result::Affected() const {
    const char* count = PQcmdTuples(result_.get());
    // A count that is empty or not a number, as for commands that report none, reads as 0.
    return count ? ParseNumber(count).value_or(0) : 0;
}

int64_t PgConnection::Result::Int(int row, int column) const {
    const char* value = PQgetvalue(result_.get(), row, column);
    // The byte width picks the type: 1 byte is read unsigned, 4 as int4 and 8 as int8; example:
    // the bytes 00 00 01 2C give 300.
    switch (PQgetlength(result_.get(), row, column)) {
    case 1:
        return static_cast<unsigned char>(value[0]);
    case 4: {
        uint32_t v = 0;
        std::memcpy(&v, value, 4);
        // Cast to int32_t before widening, so a negative int4 keeps its sign.
        return static_cast<int32_t>(be32toh(v));
    }
    case 8: {
        uint64_t v = 0;
        std::memcpy(&v, value, 8);
        return static_cast<int64_t>(be64toh(v));
    }
    default:
        throw Exception("PostgreSQL: unexpected number width");
    }
}

std::string PgConnection::Result::Text(int row, int column) const {
    return std::string(PQgetvalue(result_.get(), row, column),
                       static_cast<size_t>(PQgetlength(result_.get(), row, column)));
}

PgTransaction::PgTransaction(PgConnection& connection, const char* begin)
    : connection_(connection) {
    connection_.Exec(begin);
}

PgTransaction::~PgTransaction() {
    if (!open_)
        return;
    try {
        connection_.Exec("ROLLBACK");
    } catch (const std::exception&) {
        // A broken connection is dropped by its pool.
    }
}

void PgTransaction::Commit() {
    connection_.Exec("COMMIT");
    open_ = false;
}

} // namespace vorel
