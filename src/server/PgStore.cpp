/*
 * Implements the PostgreSQL store's setup and its user, session, lesson, catalog-lock and release
 * operations. Each operation borrows a pooled connection through a Lease for its own scope and
 * runs named statements on it. The constructor must finish first: under a transaction-scoped
 * advisory lock it creates the schema and the row cache's triggers and reads the store identity,
 * and only then builds the optional file cache and row cache. Writes to users, sessions or release
 * files tell the row cache to forget those rows. Session lookups try that cache before the
 * database and keep what they read only under a ticket taken beforehand. Expired sessions are
 * deleted lazily by the session lookups that find a purge due.
 */
#include "server/PgStore.h"

#include "foundation/Exception.h"
#include "server/PgConnection.h"
#include "server/PgFileCache.h"
#include "server/PgRowCache.h"
#include "server/PgStoreLease.h"
#include "server/UserNames.h"

#include <algorithm>
#include <utility>

namespace vorel {
namespace {

// Each CREATE uses IF NOT EXISTS and the identity insert runs only on an empty table, so running
// the whole script at every start keeps existing rows and the identity first made.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS users (
    id BIGSERIAL PRIMARY KEY, name BYTEA NOT NULL UNIQUE, name_key BYTEA NOT NULL UNIQUE,
    password TEXT NOT NULL, admin BOOLEAN NOT NULL DEFAULT FALSE,
    q1 BYTEA NOT NULL DEFAULT '', q2 BYTEA NOT NULL DEFAULT '', q3 BYTEA NOT NULL DEFAULT '',
    a1 TEXT NOT NULL DEFAULT '', a2 TEXT NOT NULL DEFAULT '', a3 TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS sessions (
    access TEXT PRIMARY KEY, user_id BIGINT NOT NULL, seen BIGINT NOT NULL,
    proven BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_user ON sessions(user_id);
CREATE INDEX IF NOT EXISTS sessions_seen ON sessions(seen);
CREATE TABLE IF NOT EXISTS lessons (
    id BIGSERIAL PRIMARY KEY, owner BIGINT NOT NULL, info BYTEA NOT NULL, audio BYTEA NOT NULL);
CREATE TABLE IF NOT EXISTS bulletins (id BIGSERIAL PRIMARY KEY, text BYTEA NOT NULL);
CREATE SEQUENCE IF NOT EXISTS topic_activity;
CREATE TABLE IF NOT EXISTS topics (
    id BIGSERIAL PRIMARY KEY, status INTEGER NOT NULL, title BYTEA NOT NULL, author BYTEA NOT NULL,
    content BYTEA NOT NULL, views BIGINT NOT NULL DEFAULT 0, replies BIGINT NOT NULL DEFAULT 0,
    posted BYTEA NOT NULL, replied BYTEA NOT NULL,
    activity BIGINT NOT NULL DEFAULT nextval('topic_activity'));
CREATE INDEX IF NOT EXISTS topics_activity ON topics(activity);
CREATE TABLE IF NOT EXISTS articles (
    id BIGSERIAL PRIMARY KEY, topic BIGINT NOT NULL, author BYTEA NOT NULL,
    content BYTEA NOT NULL, posted BYTEA NOT NULL);
CREATE INDEX IF NOT EXISTS articles_topic ON articles(topic, id);
CREATE TABLE IF NOT EXISTS releases (
    id BIGSERIAL PRIMARY KEY, version BIGINT NOT NULL, label BYTEA NOT NULL);
CREATE SEQUENCE IF NOT EXISTS file_generations;
CREATE TABLE IF NOT EXISTS files (
    kind INTEGER NOT NULL, id BIGINT NOT NULL, generation BIGINT NOT NULL, size BIGINT NOT NULL,
    PRIMARY KEY (kind, id));
CREATE TABLE IF NOT EXISTS file_chunks (
    kind INTEGER NOT NULL, id BIGINT NOT NULL, generation BIGINT NOT NULL, seq INTEGER NOT NULL,
    data BYTEA NOT NULL, PRIMARY KEY (kind, id, generation, seq));
ALTER TABLE file_chunks ALTER COLUMN data SET STORAGE EXTERNAL;
CREATE TABLE IF NOT EXISTS replaced_files (
    kind INTEGER NOT NULL, id BIGINT NOT NULL, generation BIGINT NOT NULL,
    replaced TIMESTAMPTZ NOT NULL DEFAULT now(), PRIMARY KEY (kind, id, generation));
CREATE TABLE IF NOT EXISTS strikes (
    scope BYTEA NOT NULL, key BYTEA NOT NULL, failures BIGINT NOT NULL, last_ms BIGINT NOT NULL,
    PRIMARY KEY (scope, key));
CREATE INDEX IF NOT EXISTS strikes_last ON strikes(scope, last_ms);
CREATE TABLE IF NOT EXISTS store_identity (identity TEXT NOT NULL);
INSERT INTO store_identity SELECT replace(gen_random_uuid()::text, '-', '')
    WHERE NOT EXISTS (SELECT 1 FROM store_identity);
)";

// Expired sessions are deleted at most this often by each process.
constexpr int64_t kPurgeIntervalMs = 60'000;
// Serialises catalog uploads across every process on the database.
constexpr int64_t kCatalogLockKey = 0x566f72656c01;

// The trailing space lets a WHERE clause be appended directly; the column order is the one
// ReadUser indexes.
constexpr const char* kUserColumns = "SELECT id, name, password, admin, q1, q2, q3, a1, a2, a3 "
                                     "FROM users ";

using Param = PgConnection::Param;

// Reads only the first row, by position: id at 0, name 1, password 2, admin 3, questions 4 to 6,
// answer hashes 7 to 9. SessionUser's join selects the same ten columns first and seen after them,
// so it can use this too.
std::optional<ServerStore::User> ReadUser(const PgConnection::Result& r) {
    if (r.Rows() == 0)
        return std::nullopt;
    ServerStore::User user;
    user.Id = r.Int(0, 0);
    user.Name = r.Text(0, 1);
    user.PasswordHash = r.Text(0, 2);
    user.Admin = r.Int(0, 3) != 0;
    for (int i = 0; i < 3; ++i) {
        user.Questions[static_cast<size_t>(i)] = r.Text(0, 4 + i);
        user.AnswerHashes[static_cast<size_t>(i)] = r.Text(0, 7 + i);
    }
    return user;
}

} // namespace

// The catalog's advisory lock, held on its own connection until released.
class PgStore::AdvisoryLock : public ServerStore::CatalogLock {
public:
    // Waits for another upload's lock up to the lock timeout. The session
    // holds the lock while idle, so the server must not end it for idling.
    explicit AdvisoryLock(PgStore& store) : store_(store), lease_(store) {
        lease_->Exec("SET idle_session_timeout = 0");
        lease_->Run("lock_catalog", "SELECT pg_advisory_lock($1)",
                    {PgConnection::Number(kCatalogLockKey)});
    }
    // The unlock and reset run in the body, before lease_ is destroyed, so they go over the
    // connection that holds the lock. SessionSql is then re-run so the connection goes back to the
    // pool with the pool's own settings rather than the zero idle timeout set in the constructor.
    ~AdvisoryLock() override {
        try {
            lease_->Run("unlock_catalog", "SELECT pg_advisory_unlock($1)",
                        {PgConnection::Number(kCatalogLockKey)});
            lease_->Exec(store_.pool_->SessionSql().c_str());
        } catch (const std::exception&) {
            // The lock ends with the session should the unlock fail; a
            // connection that broke is not used again.
        }
    }

private:
    // A reference only: a lock must be destroyed before the store it came from.
    PgStore& store_;
    Lease lease_;
};

PgStore::PgStore(const std::string& connection) : PgStore(connection, Options{}) {}

PgStore::PgStore(const std::string& connection, Options options)
    : connection_(connection), options_(std::move(options)),
      pool_(std::make_unique<PgPool>(connection_, options_.pool)) {
    {
        // The first connection says at once why it cannot be had.
        Lease c(*this, true);
        // Two processes starting at once must not both create the schema (the
        // lock key is the catalog key less one); tables that exist are no news.
        // The triggers wait for running writes: this may take longer than a
        // request's statement.
        PgTransaction transaction(*c);
        // SET LOCAL confines these settings to this transaction. The warning level hides the
        // notices that IF NOT EXISTS raises for objects that already exist.
        c->Exec("SET LOCAL client_min_messages = warning; SET LOCAL lock_timeout = '60s'; "
                "SET LOCAL statement_timeout = '60s'");
        // This lock is held until commit, so a second starting process blocks here and then finds
        // the schema already in place.
        c->Exec("SELECT pg_advisory_xact_lock(95036660608000)");
        c->Exec(kSchema);
        c->Exec(PgRowCache::TriggerSql());
        // Runs inside the same transaction, so renewed name keys commit together with the schema,
        // or not at all.
        RenewNameKeys(*c);
        const auto identity =
            c->Run("store_identity",
                   "SELECT identity, (SELECT oid::bigint FROM pg_database WHERE datname = "
                   "current_database()) FROM store_identity LIMIT 1");
        // Column 0 is the identity and column 1 the database's oid. For example, identity abc on
        // oid 16384 gives the cache key abc.16384, and the same identity restored under another
        // oid gives a different key.
        identity_ = identity.Text(0, 0);
        // A backup restored as a new database has the identity but not the
        // later generations: its copies must differ from the original's.
        cacheKey_ = identity_ + "." + std::to_string(identity.Int(0, 1));
        transaction.Commit();
        // Sizing runs after the commit, on the same connection, before the lease is returned.
        pool_->SizeFrom(*c, options_.processes, options_.rememberRows, options_.log);
    }
    // The block above has ended, so the schema lease is back in the pool before the purge, which
    // is forced (true) at start.
    PurgeReplacedFiles(true);
    if (options_.fileCacheBytes > 0) {
        PgFileCache::Settings cache;
        // The default folder is named after the identity alone, so restarts against the same
        // database reuse it; the cache key passed below is what tells copies from a restored
        // database apart.
        cache.directory =
            options_.fileCacheDirectory.empty()
                ? std::filesystem::temp_directory_path() / ("vorel-file-cache-" + identity_)
                : options_.fileCacheDirectory;
        cache.maxBytes = options_.fileCacheBytes;
        cache.log = options_.log;
        cache_ = std::make_unique<PgFileCache>(std::move(cache), cacheKey_);
    }
    // rows_ stays null unless asked for, and every use below checks it first.
    if (options_.rememberRows)
        rows_ = std::make_unique<PgRowCache>(connection_, options_.log);
}

// Defined here because the header only declares PgFileCache, and a unique_ptr needs the complete
// type where it is destroyed.
PgStore::~PgStore() = default;

std::filesystem::path PgStore::FileCacheDirectory() const {
    return cache_ ? cache_->Directory() : std::filesystem::path();
}

// False at once when rows are not remembered; otherwise waits for the listener up to the timeout.
bool PgStore::RemembersRows(std::chrono::milliseconds timeout) const {
    return rows_ && rows_->WaitUntilListening(timeout);
}

std::optional<int64_t> PgStore::CreateUser(const std::string& name, const std::string& hash,
                                           bool admin) {
    Lease c(*this);
    // A conflict on either name or name_key inserts nothing and returns no row, so a name whose
    // UserNames::Key is already taken gives nullopt just like an exact duplicate.
    const auto r =
        c->Run("create_user",
               "INSERT INTO users(name, password, admin, name_key) "
               "VALUES($1, $2, $3, $4) ON CONFLICT DO NOTHING RETURNING id",
               {PgConnection::Bytes(name), PgConnection::Bytes(hash),
                Param{admin ? "true" : "false"}, PgConnection::Bytes(UserNames::Key(name))});
    if (r.Rows() == 0)
        return std::nullopt;
    return r.Int(0, 0);
}

std::optional<ServerStore::User> PgStore::FindUser(const std::string& name) {
    Lease c(*this);
    // Built once on first call; C++ makes that initialisation thread-safe.
    static const std::string sql = std::string(kUserColumns) + "WHERE name = $1";
    return ReadUser(c->Run("find_user", sql.c_str(), {PgConnection::Bytes(name)}));
}

std::optional<ServerStore::User> PgStore::UserById(int64_t id) {
    Lease c(*this);
    static const std::string sql = std::string(kUserColumns) + "WHERE id = $1";
    return ReadUser(c->Run("user_by_id", sql.c_str(), {PgConnection::Number(id)}));
}

void PgStore::SetPassword(int64_t userId, const std::string& hash) {
    Lease c(*this);
    c->Run("set_password", "UPDATE users SET password = $1 WHERE id = $2",
           {PgConnection::Bytes(hash), PgConnection::Number(userId)});
    // The row cache drops every remembered session of this user, so the next SessionUser reads the
    // changed row.
    if (rows_)
        rows_->ForgetUser(userId);
}

void PgStore::SetAdmin(int64_t userId, bool admin) {
    Lease c(*this);
    c->Run("set_admin", "UPDATE users SET admin = $1 WHERE id = $2",
           {Param{admin ? "true" : "false"}, PgConnection::Number(userId)});
    if (rows_)
        rows_->ForgetUser(userId);
}

void PgStore::SetQuestions(int64_t userId, const std::array<std::string, 3>& questions,
                           const std::array<std::string, 3>& answerHashes) {
    Lease c(*this);
    // Parameters must line up with $1 to $7: three questions, three answer hashes, then the id.
    std::vector<Param> params;
    for (const auto& q : questions)
        params.push_back(PgConnection::Bytes(q));
    for (const auto& a : answerHashes)
        params.push_back(PgConnection::Bytes(a));
    params.push_back(PgConnection::Number(userId));
    c->Run("set_questions",
           "UPDATE users SET q1 = $1, q2 = $2, q3 = $3, a1 = $4, a2 = $5, a3 = $6 WHERE id = $7",
           params);
    if (rows_)
        rows_->ForgetUser(userId);
}

void PgStore::AddSession(const std::string& accessHash, int64_t userId, int64_t nowMs) {
    Lease c(*this);
    c->Run("add_session",
           "INSERT INTO sessions(access, user_id, seen, proven) VALUES($1, $2, $3, $3) "
           "ON CONFLICT (access) DO UPDATE SET user_id = EXCLUDED.user_id, seen = EXCLUDED.seen, "
           "proven = EXCLUDED.proven",
           {PgConnection::Bytes(accessHash), PgConnection::Number(userId),
            PgConnection::Number(nowMs)});
    // The upsert may rebind an existing access hash to another user, so any session remembered
    // under it is dropped.
    if (rows_)
        rows_->ForgetSession(accessHash);
}

std::optional<int64_t> PgStore::UseSession(const std::string& accessHash, int64_t nowMs,
                                           int64_t idleMs) {
    Lease c(*this);
    PurgeSessions(*c, nowMs, idleMs);
    const auto r = c->Run("find_session", "SELECT user_id, seen FROM sessions WHERE access = $1",
                          {PgConnection::Bytes(accessHash)});
    if (r.Rows() == 0)
        return std::nullopt;
    const int64_t user = r.Int(0, 0);
    const int64_t seen = r.Int(0, 1);
    // The purge above may not have run, so expired rows can still be found. For example, with
    // idleMs 600000 and nowMs 1000000, a seen of 300000 is below 400000 and is refused.
    if (seen < nowMs - idleMs)
        return std::nullopt;
    // A session's time is written only when it has aged by a tenth of the
    // idle period, so most uses are reads.
    if (nowMs - seen > idleMs / 10)
        c->Run("touch_session", "UPDATE sessions SET seen = GREATEST(seen, $1) WHERE access = $2",
               {PgConnection::Number(nowMs), PgConnection::Bytes(accessHash)});
    return user;
}

// Due when more than 60 s have passed since the last purge, or when the clock reads earlier than
// that purge, so a backward clock step cannot stop purging. Any idleMs of zero or less turns
// purging off. The first check with nowMs above 60000 is due, since lastPurgeMs_ starts at 0.
bool PgStore::PurgeDue(int64_t nowMs, int64_t idleMs) const {
    const int64_t last = lastPurgeMs_;
    return idleMs > 0 && (nowMs - last > kPurgeIntervalMs || nowMs < last);
}

void PgStore::PurgeSessions(PgConnection& c, int64_t nowMs, int64_t idleMs) {
    int64_t last = lastPurgeMs_;
    // When several threads find a purge due at once, the compare-exchange lets only the one that
    // still sees the old time store nowMs and delete; the rest skip.
    if (PurgeDue(nowMs, idleMs) && lastPurgeMs_.compare_exchange_strong(last, nowMs))
        c.Run("purge_sessions", "DELETE FROM sessions WHERE seen < $1",
              {PgConnection::Number(nowMs - idleMs)});
}

std::optional<ServerStore::User> PgStore::SessionUser(const std::string& accessHash, int64_t nowMs,
                                                      int64_t idleMs) {
    // Every request that needs a login asks this: remembered, or one round trip.
    if (rows_ && !PurgeDue(nowMs, idleMs))
        if (auto user = rows_->FindSession(accessHash, nowMs, idleMs))
            return user;
    // Taken before the query, so a forget that happens during the read makes the kept row
    // unusable. It is 0 and unused without a cache.
    const PgRowCache::Ticket ticket = rows_ ? rows_->Take() : 0;
    Lease c(*this);
    PurgeSessions(*c, nowMs, idleMs);
    const auto r = c->Run("session_user",
                          "SELECT u.id, u.name, u.password, u.admin, u.q1, u.q2, u.q3, u.a1, u.a2, "
                          "u.a3, s.seen FROM sessions s JOIN users u ON u.id = s.user_id "
                          "WHERE s.access = $1",
                          {PgConnection::Bytes(accessHash)});
    // seen is column 10 of the join; 0 stands in when there is no row, and that case returns
    // below.
    int64_t seen = r.Rows() == 0 ? 0 : r.Int(0, 10);
    if (r.Rows() == 0 || seen < nowMs - idleMs)
        return std::nullopt;
    // For example, with idleMs 600000, seen 1000 and nowMs 70000: 69000 exceeds 60000, so the time
    // is written and seen becomes 70000 before the session is kept.
    if (nowMs - seen > idleMs / 10) {
        c->Run("touch_session", "UPDATE sessions SET seen = GREATEST(seen, $1) WHERE access = $2",
               {PgConnection::Number(nowMs), PgConnection::Bytes(accessHash)});
        seen = nowMs;
    }
    // The row count was checked above, so ReadUser returns a user here.
    auto user = ReadUser(r);
    if (rows_)
        rows_->KeepSession(ticket, accessHash, {*user, seen});
    return user;
}

void PgStore::DropUserSessions(int64_t userId) {
    Lease c(*this);
    c->Run("drop_sessions", "DELETE FROM sessions WHERE user_id = $1",
           {PgConnection::Number(userId)});
    if (rows_)
        rows_->ForgetUser(userId);
}

// proven is set to the add time by AddSession and is not changed by the touches that update seen.
std::optional<int64_t> PgStore::SessionProvenMs(const std::string& accessHash) {
    Lease c(*this);
    const auto r = c->Run("session_proven", "SELECT proven FROM sessions WHERE access = $1",
                          {PgConnection::Bytes(accessHash)});
    if (r.Rows() == 0)
        return std::nullopt;
    return r.Int(0, 0);
}

int64_t PgStore::AddLesson(int64_t ownerId, const std::string& infoName,
                           const std::string& audioName) {
    Lease c(*this);
    return c
        ->Run("add_lesson",
              "INSERT INTO lessons(owner, info, audio) VALUES($1, $2, $3) RETURNING id",
              {PgConnection::Number(ownerId), PgConnection::Bytes(infoName),
               PgConnection::Bytes(audioName)})
        .Int(0, 0);
}

std::optional<ServerStore::Lesson> PgStore::FindLesson(int64_t id) {
    Lease c(*this);
    const auto r = c->Run("find_lesson", "SELECT id, owner, info, audio FROM lessons WHERE id = $1",
                          {PgConnection::Number(id)});
    if (r.Rows() == 0)
        return std::nullopt;
    return Lesson{r.Int(0, 0), r.Int(0, 1), r.Text(0, 2), r.Text(0, 3)};
}

std::unique_ptr<ServerStore::CatalogLock> PgStore::LockCatalog() {
    return std::make_unique<AdvisoryLock>(*this);
}

int64_t PgStore::AddRelease(int64_t version, const std::string& label,
                            const std::string& compressedPackage) {
    int64_t id = 0;
    {
        Lease c(*this);
        // The release row and its chunks commit in one transaction, so no release row is visible
        // without its package.
        PgTransaction transaction(*c);
        id = c->Run("add_release",
                    "INSERT INTO releases(version, label) VALUES($1, $2) RETURNING id",
                    {PgConnection::Number(version), PgConnection::Bytes(label)})
                 .Int(0, 0);
        // The package and the row that offers it are committed together.
        WriteChunks(*c, FileKind::Release, id, compressedPackage);
        transaction.Commit();
    }
    // Forgetting happens after the commit and after the lease has been returned, so a reader that
    // refetches sees the new row.
    if (rows_)
        rows_->ForgetFile(static_cast<int>(FileKind::Release), id);
    PurgeReplacedFiles();
    return id;
}

std::optional<ServerStore::Release> PgStore::LatestRelease() {
    Lease c(*this);
    // Ties in version go to the later row: with two rows of version 5 and ids 7 and 9, row 9 is
    // returned.
    const auto r =
        c->Run("latest_release",
               "SELECT id, version, label FROM releases ORDER BY version DESC, id DESC LIMIT 1");
    if (r.Rows() == 0)
        return std::nullopt;
    return Release{r.Int(0, 0), r.Int(0, 1), r.Text(0, 2)};
}

} // namespace vorel
