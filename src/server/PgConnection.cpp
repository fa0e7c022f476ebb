#include "server/PgConnection.h"

#include "foundation/Exception.h"
#include "foundation/TextParsing.h"
#include "server/ServerStore.h"

#include <endian.h>

#include <cstring>

namespace vorel {

PgConnection::PgConnection(const std::string& connection)
    : connection_(PQconnectdb(connection.c_str())) {
    if (!Usable()) {
        const std::string message = connection_ ? PQerrorMessage(connection_) : "out of memory";
        PQfinish(connection_);
        throw Exception("Cannot connect to PostgreSQL: " + message);
    }
}

PgConnection::~PgConnection() {
    PQfinish(connection_);
}

void PgConnection::Fail(const PGresult* result, const std::string& what) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string message = what + ": " + PQerrorMessage(connection_);
    // 53100: the database server's disk is full.
    if (state && std::strcmp(state, "53100") == 0)
        throw ServerStore::Full(message);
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
    return count ? ParseNumber(count).value_or(0) : 0;
}

int64_t PgConnection::Result::Int(int row, int column) const {
    const char* value = PQgetvalue(result_.get(), row, column);
    switch (PQgetlength(result_.get(), row, column)) {
    case 1:
        return static_cast<unsigned char>(value[0]);
    case 4: {
        uint32_t v = 0;
        std::memcpy(&v, value, 4);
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
