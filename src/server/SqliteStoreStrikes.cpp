/*
 * Keeps the throttles' failure counts in the strikes table, one row per scope and key. Reads take
 * a pooled connection through Reader. Every write holds writeMutex_ and goes through the single
 * writer_ connection. AddStrike and DropStrikes each run inside one transaction.
 */
#include "server/SqliteStore.h"
#include "server/SqliteStoreReader.h"

#include <string>
#include <vector>

// The throttles' failure counts in SqliteStore.

namespace vorel {

namespace {
using Transaction = SqliteConnection::Transaction;
} // namespace

// Looks up one key's row. No row gives nothing; otherwise it returns the key with its failure
// count and the time of its last failure.
std::optional<ServerStore::Strikes> SqliteStore::FindStrikes(std::string_view scope,
                                                             const std::string& key) {
    Reader reader(*this);
    auto s = reader->Prepare("SELECT failures, last_ms FROM strikes WHERE scope = ? AND key = ?");
    s.Bind(1, std::string(scope)).Bind(2, key);
    if (!s.Step())
        return std::nullopt;
    return Strikes{key, s.Int(0), s.Int(1)};
}

int64_t SqliteStore::AddStrike(std::string_view scope, const std::string& key, int64_t nowMs,
                               int64_t forgetBeforeMs) {
    std::lock_guard lock(writeMutex_);
    Transaction transaction(*writer_);
    int64_t failures = 0;
    {
        // Upserts in one statement. A new key starts at 1. An existing key restarts at 1 when its
        // last failure is older than forgetBeforeMs, and otherwise grows by one. last_ms never
        // moves back. Example: failures 3, last_ms 1000, nowMs 5000, forgetBeforeMs 2000 gives
        // failures 1 and last_ms 5000.
        auto s = writer_->Prepare(
            "INSERT INTO strikes(scope, key, failures, last_ms) VALUES(?1, ?2, 1, ?3) "
            "ON CONFLICT(scope, key) DO UPDATE SET "
            "failures = CASE WHEN last_ms < ?4 THEN 1 ELSE failures + 1 END, "
            "last_ms = MAX(last_ms, ?3) RETURNING failures");
        s.Bind(1, std::string(scope)).Bind(2, key).Bind(3, nowMs).Bind(4, forgetBeforeMs);
        if (s.Step())
            failures = s.Int(0);
        // Steps the statement to its end so it is finished before the commit.
        while (s.Step()) {
        }
    }
    transaction.Commit();
    return failures;
}

void SqliteStore::ClearStrikes(std::string_view scope, const std::string& key) {
    std::lock_guard lock(writeMutex_);
    writer_->Prepare("DELETE FROM strikes WHERE scope = ? AND key = ?")
        .Bind(1, std::string(scope))
        .Bind(2, key)
        .Run();
}

int64_t SqliteStore::CountStrikes(std::string_view scope) {
    Reader reader(*this);
    auto s = reader->Prepare("SELECT count(*) FROM strikes WHERE scope = ?");
    s.Bind(1, std::string(scope));
    return s.Step() ? s.Int(0) : 0;
}

std::vector<ServerStore::Strikes> SqliteStore::AllStrikes(std::string_view scope) {
    Reader reader(*this);
    auto s = reader->Prepare("SELECT key, failures, last_ms FROM strikes WHERE scope = ?");
    s.Bind(1, std::string(scope));
    std::vector<Strikes> all;
    while (s.Step())
        all.push_back(Strikes{s.Text(0), s.Int(1), s.Int(2)});
    return all;
}

// Removes rows whose last failure is before beforeMs, then each listed key, both inside one
// transaction. A listed key with no row deletes nothing, and an empty list drops only the stale
// rows.
void SqliteStore::DropStrikes(std::string_view scope, int64_t beforeMs,
                              const std::vector<std::string>& keys) {
    std::lock_guard lock(writeMutex_);
    Transaction transaction(*writer_);
    writer_->Prepare("DELETE FROM strikes WHERE scope = ? AND last_ms < ?")
        .Bind(1, std::string(scope))
        .Bind(2, beforeMs)
        .Run();
    for (const auto& key : keys)
        writer_->Prepare("DELETE FROM strikes WHERE scope = ? AND key = ?")
            .Bind(1, std::string(scope))
            .Bind(2, key)
            .Run();
    transaction.Commit();
}

} // namespace vorel
