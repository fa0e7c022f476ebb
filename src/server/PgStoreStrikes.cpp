// Failed-login and recovery strikes on PostgreSQL, shared by every process.
#include "server/PgStore.h"
#include "server/PgStoreLease.h"

namespace vorel {

// A row is keyed by scope and key. When no row exists the result is nullopt; otherwise the key
// given here comes back with the stored failures and last_ms.
std::optional<ServerStore::Strikes> PgStore::FindStrikes(std::string_view scope,
                                                         const std::string& key) {
    Lease c(*this);
    const auto r = c->Run("find_strikes",
                          "SELECT failures, last_ms FROM strikes WHERE scope = $1 AND key = $2",
                          {PgConnection::Bytes(std::string(scope)), PgConnection::Bytes(key)});
    if (r.Rows() == 0)
        return std::nullopt;
    return Strikes{key, r.Int(0, 0), r.Int(0, 1)};
}

// A new row starts at 1 failure. For an existing row with last_ms 1000 and forgetBeforeMs 5000,
// the old failures are forgotten and the count becomes 1. With last_ms 6000 the count becomes
// failures + 1. GREATEST keeps last_ms from moving back when a call with an older nowMs arrives
// late. The result is the count after this strike.
int64_t PgStore::AddStrike(std::string_view scope, const std::string& key, int64_t nowMs,
                           int64_t forgetBeforeMs) {
    Lease c(*this);
    // One statement: failures counted at once by several processes all count.
    return c
        ->Run("add_strike",
              "INSERT INTO strikes(scope, key, failures, last_ms) VALUES($1, $2, 1, $3) "
              "ON CONFLICT (scope, key) DO UPDATE SET "
              "failures = CASE WHEN strikes.last_ms < $4 THEN 1 ELSE strikes.failures + 1 END, "
              "last_ms = GREATEST(strikes.last_ms, $3) RETURNING failures",
              {PgConnection::Bytes(std::string(scope)), PgConnection::Bytes(key),
               PgConnection::Number(nowMs), PgConnection::Number(forgetBeforeMs)})
        .Int(0, 0);
}

// Deletes the row for one key; a key with no row is left as it is.
void PgStore::ClearStrikes(std::string_view scope, const std::string& key) {
    Lease c(*this);
    c->Run("clear_strikes", "DELETE FROM strikes WHERE scope = $1 AND key = $2",
           {PgConnection::Bytes(std::string(scope)), PgConnection::Bytes(key)});
}

// Counts the rows in the scope, so one per key.
int64_t PgStore::CountStrikes(std::string_view scope) {
    Lease c(*this);
    return c
        ->Run("count_strikes", "SELECT count(*) FROM strikes WHERE scope = $1",
              {PgConnection::Bytes(std::string(scope))})
        .Int(0, 0);
}

// No ORDER BY, so the rows come in whatever order the database returns them.
std::vector<ServerStore::Strikes> PgStore::AllStrikes(std::string_view scope) {
    Lease c(*this);
    const auto r =
        c->Run("all_strikes", "SELECT key, failures, last_ms FROM strikes WHERE scope = $1",
               {PgConnection::Bytes(std::string(scope))});
    std::vector<Strikes> all;
    all.reserve(static_cast<size_t>(r.Rows()));
    for (int i = 0; i < r.Rows(); ++i)
        all.push_back(Strikes{r.Text(i, 0), r.Int(i, 1), r.Int(i, 2)});
    return all;
}

// Inside one transaction it first deletes rows whose last_ms is below beforeMs, then each listed
// key. A key listed twice is harmless because the second delete finds nothing.
void PgStore::DropStrikes(std::string_view scope, int64_t beforeMs,
                          const std::vector<std::string>& keys) {
    Lease c(*this);
    PgTransaction transaction(*c);
    const PgConnection::Param named = PgConnection::Bytes(std::string(scope));
    c->Run("drop_old_strikes", "DELETE FROM strikes WHERE scope = $1 AND last_ms < $2",
           {named, PgConnection::Number(beforeMs)});
    for (const auto& key : keys)
        c->Run("clear_strikes", "DELETE FROM strikes WHERE scope = $1 AND key = $2",
               {named, PgConnection::Bytes(key)});
    transaction.Commit();
}

} // namespace vorel
