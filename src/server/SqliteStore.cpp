/*
 * Sets up the data directory, the SQLite schema and a background batch thread, and stores users,
 * sessions, lessons, files and releases on one writer connection plus Reader connections. Every
 * write takes writeMutex_ and goes through writer_; reads take a Reader and never touch writer_.
 * Forum views, session refreshes and sessions held during a full disk wait in pending_ until
 * WriteBatch flushes them. The batch thread calls it every batchInterval, and the destructor calls
 * it once more after stopping that thread. Files live at files/<kind>/<id>.z and are written
 * through a temporary in files/tmp, which the constructor empties.
 */
#include "server/SqliteStore.h"

#include "foundation/Exception.h"
#include "foundation/FileReplacement.h"
#include "server/DescriptorSource.h"
#include "server/SqliteConnection.h"
#include "server/SqliteStoreReader.h"
#include "server/UserNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace vorel {

namespace fs = std::filesystem;

namespace {

// Run on every open; IF NOT EXISTS keeps existing data. users has no name_key and sessions has no
// proven here, so new and old databases alike get those columns from the ALTERs in the constructor
// and AddNameKeys.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY, name BLOB NOT NULL UNIQUE, password TEXT NOT NULL,
    admin INTEGER NOT NULL DEFAULT 0,
    q1 BLOB NOT NULL DEFAULT '', q2 BLOB NOT NULL DEFAULT '', q3 BLOB NOT NULL DEFAULT '',
    a1 TEXT NOT NULL DEFAULT '', a2 TEXT NOT NULL DEFAULT '', a3 TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS sessions (
    access TEXT PRIMARY KEY, user INTEGER NOT NULL, seen INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_user ON sessions(user);
CREATE TABLE IF NOT EXISTS lessons (
    id INTEGER PRIMARY KEY, owner INTEGER NOT NULL, info BLOB NOT NULL, audio BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS bulletins (id INTEGER PRIMARY KEY, text BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS topics (
    id INTEGER PRIMARY KEY, status INTEGER NOT NULL, title BLOB NOT NULL, author BLOB NOT NULL,
    content BLOB NOT NULL, views INTEGER NOT NULL DEFAULT 0, replies INTEGER NOT NULL DEFAULT 0,
    posted BLOB NOT NULL, replied BLOB NOT NULL, activity INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS topics_activity ON topics(activity);
CREATE TABLE IF NOT EXISTS articles (
    id INTEGER PRIMARY KEY, topic INTEGER NOT NULL, author BLOB NOT NULL, content BLOB NOT NULL,
    posted BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS articles_topic ON articles(topic, id);
CREATE TABLE IF NOT EXISTS releases (
    id INTEGER PRIMARY KEY, version INTEGER NOT NULL, label BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS strikes (
    scope BLOB NOT NULL, key BLOB NOT NULL, failures INTEGER NOT NULL, last_ms INTEGER NOT NULL,
    PRIMARY KEY (scope, key)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS strikes_last ON strikes(scope, last_ms);
)";

using Statement = SqliteConnection::Statement;
using Transaction = SqliteConnection::Transaction;

// Expired sessions are deleted at most this often.
constexpr int64_t kPurgeIntervalMs = 60'000;
// A problem that repeats on every batch is logged at most this often.
constexpr auto kWarningInterval = std::chrono::seconds(60);

// ENOSPC and EDQUOT become Full, so callers treat an exhausted disk or quota like SQLite's own
// full-database failure; any other code becomes a plain Exception carrying the path and the
// system's text.
[[noreturn]] void FailWrite(int error, const fs::path& path) {
    const std::string message =
        "Cannot write " + path.string() + ": " + std::system_category().message(error);
    if (error == ENOSPC || error == EDQUOT)
        throw ServerStore::Full(message);
    throw Exception(message);
}

// The data folder holds password hashes and sessions: a new one is made for
// its owner alone (0700) and so is a new database file (0600; SQLite gives
// its journal files the database file's mode). Existing ones keep theirs.
void MakePrivateDirectory(const fs::path& directory) {
    // An existing directory is left as it is, so its mode is never tightened.
    if (fs::exists(directory))
        return;
    // Parents are made with the default mode; only the last component gets 0700.
    if (directory.has_parent_path() && !directory.parent_path().empty())
        fs::create_directories(directory.parent_path());
    // EEXIST is accepted because the directory may appear between the exists check and mkdir.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        throw Exception("Cannot create the data directory " + directory.string() + ": " +
                        std::system_category().message(errno));
}

// With O_CREAT|O_EXCL, open fails with EEXIST on any existing path, and that case is accepted so
// an existing database keeps its mode.
void MakePrivateFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The new empty file is closed at once; SQLite opens it later by path.
    if (fd >= 0 && ::close(fd) == 0)
        return;
    // A failed close also raises, reporting the errno that close left.
    if (fd >= 0 || errno != EEXIST)
        throw Exception("Cannot create the database " + file.string() + ": " +
                        std::system_category().message(errno));
}

// Only the first row is read. Columns must follow the SELECT lists of FindUser and UserById:
// questions at 4 to 6, answer hashes at 7 to 9, so i = 2 reads q3 from column 6 and a3 from column
// 9.
std::optional<ServerStore::User> ReadUser(Statement& s) {
    if (!s.Step())
        return std::nullopt;
    ServerStore::User user;
    user.Id = s.Int(0);
    user.Name = s.Text(1);
    user.PasswordHash = s.Text(2);
    user.Admin = s.Int(3) != 0;
    for (int i = 0; i < 3; ++i) {
        user.Questions[static_cast<size_t>(i)] = s.Text(4 + i);
        user.AnswerHashes[static_cast<size_t>(i)] = s.Text(7 + i);
    }
    return user;
}

} // namespace

SqliteStore::SqliteStore(const fs::path& dataDirectory) : SqliteStore(dataDirectory, Options{}) {}

namespace {
// Only files is set; every other option keeps its default.
SqliteStore::Options OnStorage(FileStorage& files) {
    SqliteStore::Options options;
    options.files = &files;
    return options;
}
} // namespace

SqliteStore::SqliteStore(const fs::path& dataDirectory, FileStorage& files)
    : SqliteStore(dataDirectory, OnStorage(files)) {}

SqliteStore::SqliteStore(const fs::path& dataDirectory, Options options)
    : directory_(dataDirectory), options_(std::move(options)), pending_(options_.maxHeldSessions),
      files_(options_.files ? *options_.files : FileStorage::Files()) {
    MakePrivateDirectory(directory_);
    // PathOf names a kind's folder by its integer value, so each kind that is written needs its
    // folder made here.
    fs::create_directories(directory_ / "files" / "tmp");
    for (int kind : {10, 20, 30, 40})
        fs::create_directories(directory_ / "files" / std::to_string(kind));
    // Temporary files of an interrupted write are never visible; clear them.
    for (const auto& entry : fs::directory_iterator(directory_ / "files" / "tmp"))
        fs::remove(entry.path());
    MakePrivateFile(directory_ / "vorel.sqlite");
    writer_ = std::make_unique<SqliteConnection>(directory_ / "vorel.sqlite",
                                                 SqliteConnection::Role::Writer);
    // Schema first, then the column migrations that depend on the tables existing.
    writer_->Exec(kSchema);
    AddNameKeys();
    // When the session's password was given; older sessions count as long ago.
    if (!HasColumn("sessions", "proven"))
        writer_->Exec("ALTER TABLE sessions ADD COLUMN proven INTEGER NOT NULL DEFAULT 0");
    if (options_.maxDatabaseBytes > 0)
        writer_->LimitSize(options_.maxDatabaseBytes);
    // Started last: the thread captures this and writes through writer_ and pending_, so both must
    // be ready. If any step above throws, no thread has been started yet.
    batchThread_ = std::jthread([this](std::stop_token stop) { BatchLoop(stop); });
}

bool SqliteStore::HasColumn(const char* table, const char* column) {
    // Values are bound as blobs; names are text.
    auto s = writer_->Prepare(
        "SELECT 1 FROM pragma_table_info(CAST(?1 AS TEXT)) WHERE name = CAST(?2 AS TEXT)");
    s.Bind(1, std::string(table)).Bind(2, std::string(column));
    return s.Step();
}

void SqliteStore::AddNameKeys() {
    // Names are unique by their look-alike key; databases from before the
    // key get the column, and rows without a key, or with one of earlier
    // rules, get theirs once.
    if (!HasColumn("users", "name_key"))
        writer_->Exec("ALTER TABLE users ADD COLUMN name_key BLOB");
    // SQLite treats NULLs as distinct in a unique index, so rows still waiting for a key do not
    // collide with each other.
    writer_->Exec("CREATE UNIQUE INDEX IF NOT EXISTS users_name_key ON users(name_key)");
    // Rows are collected and the SELECT is released before any UPDATE, so the table is not changed
    // while it is still being stepped.
    std::vector<std::pair<int64_t, std::string>> unkeyed;
    {
        // Keys outside [kCurrentKeysFrom, kCurrentKeysBelow) count as made by earlier rules. ORDER
        // BY id makes the oldest of several look-alikes the one that keeps the plain key.
        auto rows = writer_->Prepare("SELECT id, name FROM users WHERE name_key IS NULL OR "
                                     "name_key < ? OR name_key >= ? ORDER BY id");
        rows.Bind(1, std::string(UserNames::kCurrentKeysFrom))
            .Bind(2, std::string(UserNames::kCurrentKeysBelow));
        while (rows.Step())
            unkeyed.emplace_back(rows.Int(0), rows.Text(1));
    }
    // Nothing to rekey, so no transaction is opened.
    if (unkeyed.empty())
        return;
    // One transaction for all rows: either every listed row gets its key or none does.
    Transaction transaction(*writer_);
    for (const auto& [id, name] : unkeyed) {
        // Look-alikes that exist already keep working: the first keeps the
        // key, a later one a key of its own.
        const std::string key = UserNames::Key(name);
        // Run is false when the unique index already holds the key. For example, if users 3 and 8
        // have look-alike names, user 3 takes the key, and user 8 gets KeyOfLaterLookAlike(key,
        // 8).
        if (!writer_->Prepare("UPDATE users SET name_key = ? WHERE id = ?")
                 .Bind(1, key)
                 .Bind(2, id)
                 .Run())
            writer_->Prepare("UPDATE users SET name_key = ? WHERE id = ?")
                .Bind(1, UserNames::KeyOfLaterLookAlike(key, id))
                .Bind(2, id)
                .Run();
    }
    transaction.Commit();
}

// The thread is stopped and joined first, so the final batch runs on this thread alone and cannot
// race a batch on the thread. A failure is logged, not thrown, since this is a destructor.
SqliteStore::~SqliteStore() {
    batchThread_.request_stop();
    if (batchThread_.joinable())
        batchThread_.join();
    try {
        WriteBatch();
    } catch (const std::exception& e) {
        if (options_.log)
            options_.log(
                std::string("Forum views and session times of the last seconds are lost: ") +
                e.what());
    }
}

void SqliteStore::BatchLoop(std::stop_token stop) {
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(batchMutex_);
            // The always-false predicate makes the wait last the full batchInterval, unless a stop
            // request ends it early.
            batchWake_.wait_for(lock, stop, options_.batchInterval, [] { return false; });
        }
        // Stopping skips this batch; the destructor writes the last one itself.
        if (stop.stop_requested())
            return;
        try {
            WriteBatch();
        } catch (const std::exception& e) {
            Warn("Forum views and session times are kept in memory for now", e.what());
        }
    }
}

// The map lock covers only the time check. The log call runs outside it, so a slow log does not
// block other warnings. A kind warned at 0 s and again at 30 s logs once; at 61 s it logs again.
void SqliteStore::Warn(const std::string& kind, const std::string& detail) {
    if (!options_.log)
        return;
    {
        std::lock_guard lock(warnMutex_);
        const auto now = std::chrono::steady_clock::now();
        const auto last = lastWarnings_.find(kind);
        if (last != lastWarnings_.end() && now - last->second < kWarningInterval)
            return;
        lastWarnings_[kind] = now;
    }
    options_.log(kind + ": " + detail);
}

// writeMutex_ keeps a batch from interleaving with any other use of writer_.
void SqliteStore::WriteBatch() {
    std::lock_guard lock(writeMutex_);
    WriteBatchLocked();
}

void SqliteStore::WriteBatchLocked() {
    // now is the latest request time reported by AddSession or UseSession, not the clock. idle
    // stays 0, and so no purge happens, until UseSession has run.
    const int64_t now = latestMs_;
    const int64_t idle = sessionIdleMs_;
    // Purge when more than 60 000 ms have passed since the last purge, or when the time went
    // backwards. With the last purge at 100 000, now = 160 001 purges and now = 160 000 does not.
    const bool purge = idle > 0 && (now - lastPurgeMs_ > kPurgeIntervalMs || now < lastPurgeMs_);
    if (purge)
        pending_.DropSessionsSeenBefore(now - idle);
    const PendingWrites::Batch batch = pending_.Take();
    // An empty batch without a purge opens no transaction.
    if (batch.Empty() && !purge)
        return;
    Transaction transaction(*writer_);
    // Views are added to the stored count. A topic that no longer exists matches no row and is
    // skipped silently.
    for (const auto& [topic, views] : batch.views)
        writer_->Prepare("UPDATE topics SET views = views + ? WHERE id = ?")
            .Bind(1, views)
            .Bind(2, topic)
            .Run();
    // MAX keeps a later time already stored, so a stale refresh never moves seen backwards.
    for (const auto& [access, seen] : batch.seen)
        writer_->Prepare("UPDATE sessions SET seen = MAX(seen, ?) WHERE access = ?")
            .Bind(1, seen)
            .Bind(2, access)
            .Run();
    // Sessions held in memory during a full disk get their rows here, with their own times.
    for (const auto& [access, session] : batch.sessions)
        writer_
            ->Prepare("INSERT OR REPLACE INTO sessions(access, user, seen, proven) "
                      "VALUES(?, ?, ?, ?)")
            .Bind(1, access)
            .Bind(2, session.userId)
            .Bind(3, session.seenMs)
            .Bind(4, session.provenMs)
            .Run();
    // Same cutoff as the in-memory drop above.
    if (purge)
        writer_->Prepare("DELETE FROM sessions WHERE seen < ?").Bind(1, now - idle).Run();
    // pending_ learns the batch was written only after Commit. lastPurgeMs_ advances only on
    // success, so a failed purge is retried with the next batch.
    transaction.Commit();
    pending_.Written(batch);
    if (purge)
        lastPurgeMs_ = now;
}

// Run is false on a constraint failure, meaning the name or its look-alike key is taken, which
// gives nullopt. The key uses the same current rules as AddNameKeys.
std::optional<int64_t> SqliteStore::CreateUser(const std::string& name, const std::string& hash,
                                               bool admin) {
    std::lock_guard lock(writeMutex_);
    auto s =
        writer_->Prepare("INSERT INTO users(name, password, admin, name_key) VALUES(?, ?, ?, ?)");
    s.Bind(1, name).Bind(2, hash).Bind(3, admin ? 1 : 0).Bind(4, UserNames::Key(name));
    if (!s.Run())
        return std::nullopt;
    return writer_->LastInsertId();
}

// Matches the exact name bytes, not the look-alike key.
std::optional<ServerStore::User> SqliteStore::FindUser(const std::string& name) {
    Reader reader(*this);
    auto s = reader->Prepare("SELECT id, name, password, admin, q1, q2, q3, a1, a2, a3 FROM users "
                             "WHERE name = ?");
    s.Bind(1, name);
    return ReadUser(s);
}

std::optional<ServerStore::User> SqliteStore::UserById(int64_t id) {
    Reader reader(*this);
    auto s = reader->Prepare("SELECT id, name, password, admin, q1, q2, q3, a1, a2, a3 FROM users "
                             "WHERE id = ?");
    s.Bind(1, id);
    return ReadUser(s);
}

// An unknown id changes no row and is not reported; the same holds for SetAdmin and SetQuestions.
void SqliteStore::SetPassword(int64_t userId, const std::string& hash) {
    std::lock_guard lock(writeMutex_);
    writer_->Prepare("UPDATE users SET password = ? WHERE id = ?")
        .Bind(1, hash)
        .Bind(2, userId)
        .Run();
}

void SqliteStore::SetAdmin(int64_t userId, bool admin) {
    std::lock_guard lock(writeMutex_);
    writer_->Prepare("UPDATE users SET admin = ? WHERE id = ?")
        .Bind(1, admin ? 1 : 0)
        .Bind(2, userId)
        .Run();
}

void SqliteStore::SetQuestions(int64_t userId, const std::array<std::string, 3>& questions,
                               const std::array<std::string, 3>& answerHashes) {
    std::lock_guard lock(writeMutex_);
    auto s = writer_->Prepare(
        "UPDATE users SET q1 = ?, q2 = ?, q3 = ?, a1 = ?, a2 = ?, a3 = ? WHERE id = ?");
    // i = 0 binds q1 to 1 and a1 to 4; i = 2 binds q3 to 3 and a3 to 6; the id takes 7.
    for (int i = 0; i < 3; ++i) {
        s.Bind(1 + i, questions[static_cast<size_t>(i)]);
        s.Bind(4 + i, answerHashes[static_cast<size_t>(i)]);
    }
    s.Bind(7, userId).Run();
}

void SqliteStore::AddSession(const std::string& accessHash, int64_t userId, int64_t nowMs) {
    // Set before waiting for the lock, so the batch's notion of now advances even while this call
    // waits.
    latestMs_ = nowMs;
    std::lock_guard lock(writeMutex_);
    try {
        writer_
            ->Prepare("INSERT OR REPLACE INTO sessions(access, user, seen, proven) "
                      "VALUES(?, ?, ?, ?)")
            .Bind(1, accessHash)
            .Bind(2, userId)
            .Bind(3, nowMs)
            .Bind(4, nowMs)
            .Run();
    } catch (const Full& full) {
        // A login needs no room on the disk: the session lives in memory
        // until the next batch finds room for it.
        if (!pending_.HoldSession(accessHash, userId, nowMs))
            throw;
        Warn("Sessions are kept in memory for now", full.what());
    }
}

std::optional<int64_t> SqliteStore::UseSession(const std::string& accessHash, int64_t nowMs,
                                               int64_t idleMs) {
    latestMs_ = nowMs;
    sessionIdleMs_ = idleMs;
    int64_t user = 0;
    int64_t seen = 0;
    // A held session has no row yet, so memory is checked first.
    if (const auto held = pending_.HeldSession(accessHash)) {
        user = held->userId;
        seen = held->seenMs;
    } else {
        Reader reader(*this);
        auto find = reader->Prepare("SELECT user, seen FROM sessions WHERE access = ?");
        find.Bind(1, accessHash);
        if (!find.Step())
            return std::nullopt;
        user = find.Int(0);
        // A refresh still waiting in pending_ may be newer than the stored time.
        seen = std::max(find.Int(1), pending_.LastUse(accessHash));
    }
    // Expired sessions are only refused here; the batch purge deletes them. With idle = 600 000
    // and now = 1 000 000, seen = 399 999 is refused.
    if (seen < nowMs - idleMs)
        return std::nullopt;
    // A session's time is refreshed only when it has aged by a tenth of the
    // idle period, and written with the next batch.
    if (nowMs - seen > idleMs / 10)
        pending_.NoteUse(accessHash, nowMs);
    return user;
}

std::optional<int64_t> SqliteStore::SessionProvenMs(const std::string& accessHash) {
    // Expiry is not checked here; a held session answers from memory.
    if (const auto held = pending_.HeldSession(accessHash))
        return held->provenMs;
    Reader reader(*this);
    auto s = reader->Prepare("SELECT proven FROM sessions WHERE access = ?");
    s.Bind(1, accessHash);
    if (!s.Step())
        return std::nullopt;
    return s.Int(0);
}

void SqliteStore::DropUserSessions(int64_t userId) {
    // Both steps run under writeMutex_, so no batch runs between them. A refresh queued afterwards
    // only updates a row that no longer exists.
    std::lock_guard lock(writeMutex_);
    pending_.DropUser(userId);
    writer_->Prepare("DELETE FROM sessions WHERE user = ?").Bind(1, userId).Run();
}

int64_t SqliteStore::AddLesson(int64_t ownerId, const std::string& infoName,
                               const std::string& audioName) {
    std::lock_guard lock(writeMutex_);
    writer_->Prepare("INSERT INTO lessons(owner, info, audio) VALUES(?, ?, ?)")
        .Bind(1, ownerId)
        .Bind(2, infoName)
        .Bind(3, audioName)
        .Run();
    // Read under the same lock, so no other insert can change the last id.
    return writer_->LastInsertId();
}

std::optional<ServerStore::Lesson> SqliteStore::FindLesson(int64_t id) {
    Reader reader(*this);
    auto s = reader->Prepare("SELECT id, owner, info, audio FROM lessons WHERE id = ?");
    s.Bind(1, id);
    if (!s.Step())
        return std::nullopt;
    return Lesson{s.Int(0), s.Int(1), s.Text(2), s.Text(3)};
}

// For kind value 20 and id 7, this gives <data>/files/20/7.z.
fs::path SqliteStore::PathOf(FileKind kind, int64_t id) const {
    return directory_ / "files" / std::to_string(static_cast<int>(kind)) /
           (std::to_string(id) + ".z");
}

void SqliteStore::WriteFileAtomically(const fs::path& target, const std::string& bytes) {
    // The counter is shared by every store in the process. Together with the pid, it gives unique
    // temporary names, such as files/tmp/4120-3 for the third write of process 4120.
    static std::atomic<uint64_t> serial{0};
    const fs::path temporary = directory_ / "files" / "tmp" /
                               (std::to_string(::getpid()) + "-" + std::to_string(++serial));
    if (!FileReplacement::Replace(files_, target.string(), temporary.string(), bytes)) {
        // errno is read right after the failure. A zero value becomes EIO, so FailWrite always has
        // a code.
        const int error = errno;
        FailWrite(error != 0 ? error : EIO, target);
    }
}

void SqliteStore::PutFile(FileKind kind, int64_t id, const std::string& compressed) {
    WriteFileAtomically(PathOf(kind, id), compressed);
}

std::unique_ptr<ServerStore::FileSource> SqliteStore::OpenFile(FileKind kind, int64_t id) {
    const std::string path = PathOf(kind, id).string();
    if (!files_.Exists(path))
        return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Running out of descriptors raises Busy, telling a temporary lack apart from a missing file.
    if (fd < 0 && (errno == EMFILE || errno == ENFILE))
        throw Busy("Cannot open " + path + ": no descriptor free");
    struct stat info {};
    // Any other open or fstat failure is reported as no file, closing the descriptor if one was
    // opened.
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    // The descriptor is handed over together with the size that fstat reported.
    return std::make_unique<DescriptorSource>(fd, static_cast<int64_t>(info.st_size));
}

std::optional<std::string> SqliteStore::ReadFile(FileKind kind, int64_t id) {
    const std::string path = PathOf(kind, id).string();
    const auto file = files_.Exists(path) ? files_.Open(path, false) : nullptr;
    const int64_t size = file ? file->Size() : -1;
    // A missing file gives size -1. Sizes above INT32_MAX are refused because ReadAt takes an
    // int32_t length.
    if (size < 0 || size > INT32_MAX)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    // An empty file skips the read; a short read gives nullopt.
    if (size > 0 && file->ReadAt(0, bytes.data(), static_cast<int32_t>(size)) != size)
        return std::nullopt;
    return bytes;
}

// The mutex stays held for as long as the returned object lives; destroying the object releases
// it.
std::unique_ptr<ServerStore::CatalogLock> SqliteStore::LockCatalog() {
    // One process owns the data folder, so a mutex is enough.
    class MutexLock : public CatalogLock {
    public:
        explicit MutexLock(std::mutex& mutex) : lock_(mutex) {}

    private:
        std::lock_guard<std::mutex> lock_;
    };
    return std::make_unique<MutexLock>(catalogMutex_);
}

int64_t SqliteStore::AddRelease(int64_t version, const std::string& label,
                                const std::string& compressedPackage) {
    std::lock_guard lock(writeMutex_);
    // The transaction covers both the row and the file. If the file write throws, the transaction
    // is destroyed uncommitted and the row is rolled back.
    Transaction transaction(*writer_);
    writer_->Prepare("INSERT INTO releases(version, label) VALUES(?, ?)")
        .Bind(1, version)
        .Bind(2, label)
        .Run();
    // Taken before Commit, because the id names the package file.
    const int64_t id = writer_->LastInsertId();
    // The package is in place before the row that offers it is committed.
    WriteFileAtomically(PathOf(FileKind::Release, id), compressedPackage);
    transaction.Commit();
    return id;
}

std::optional<ServerStore::Release> SqliteStore::LatestRelease() {
    Reader reader(*this);
    // Highest version first; equal versions fall to the later row.
    auto s = reader->Prepare(
        "SELECT id, version, label FROM releases ORDER BY version DESC, id DESC LIMIT 1");
    if (!s.Step())
        return std::nullopt;
    return Release{s.Int(0), s.Int(1), s.Text(2)};
}

} // namespace vorel
