#include "server/SqliteStore.h"

#include "foundation/Exception.h"
#include "foundation/FileReplacement.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

namespace vorel {

namespace fs = std::filesystem;

namespace {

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
)";

std::string TextOf(sqlite3_stmt* s, int column) {
    const void* data = sqlite3_column_blob(s, column);
    const int size = sqlite3_column_bytes(s, column);
    if (data == nullptr || size <= 0)
        return {};
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

} // namespace

// A prepared statement bound and stepped under the store's lock.
class SqliteStore::Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            throw Exception(std::string("Database: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, int64_t value) {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    Statement& Bind(int index, const std::string& value) {
        sqlite3_bind_blob64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT);
        return *this;
    }
    // True while a row is available.
    bool Step() {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw Exception(std::string("Database: ") + sqlite3_errmsg(db_));
    }
    // Runs a statement that returns no rows; false on a constraint failure.
    bool Run() {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_DONE)
            return true;
        if ((rc & 0xFF) == SQLITE_CONSTRAINT)
            return false;
        throw Exception(std::string("Database: ") + sqlite3_errmsg(db_));
    }
    int64_t Int(int column) { return sqlite3_column_int64(statement_, column); }
    std::string Text(int column) { return TextOf(statement_, column); }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

SqliteStore::SqliteStore(const fs::path& dataDirectory, FileStorage& files)
    : directory_(dataDirectory), files_(files) {
    fs::create_directories(directory_ / "files" / "tmp");
    for (int kind : {10, 20, 30, 40})
        fs::create_directories(directory_ / "files" / std::to_string(kind));
    // Temporary files of an interrupted write are never visible; clear them.
    for (const auto& entry : fs::directory_iterator(directory_ / "files" / "tmp"))
        fs::remove(entry.path());
    const std::string file = (directory_ / "vorel.sqlite").string();
    if (sqlite3_open_v2(file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw Exception("Cannot open the database " + file + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Exec(kSchema);
}

SqliteStore::~SqliteStore() {
    sqlite3_close(db_);
}

void SqliteStore::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown";
        sqlite3_free(error);
        throw Exception("Database: " + message);
    }
}

std::optional<int64_t> SqliteStore::CreateUser(const std::string& name, const std::string& hash,
                                               bool admin) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO users(name, password, admin) VALUES(?, ?, ?)");
    s.Bind(1, name).Bind(2, hash).Bind(3, admin ? 1 : 0);
    if (!s.Run())
        return std::nullopt;
    return sqlite3_last_insert_rowid(db_);
}

std::optional<ServerStore::User> SqliteStore::ReadUser(Statement& s) {
    if (!s.Step())
        return std::nullopt;
    User user;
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

std::optional<ServerStore::User> SqliteStore::FindUser(const std::string& name) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT id, name, password, admin, q1, q2, q3, a1, a2, a3 FROM users "
                     "WHERE name = ?");
    s.Bind(1, name);
    return ReadUser(s);
}

std::optional<ServerStore::User> SqliteStore::UserById(int64_t id) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT id, name, password, admin, q1, q2, q3, a1, a2, a3 FROM users "
                     "WHERE id = ?");
    s.Bind(1, id);
    return ReadUser(s);
}

void SqliteStore::SetPassword(int64_t userId, const std::string& hash) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "UPDATE users SET password = ? WHERE id = ?");
    s.Bind(1, hash).Bind(2, userId).Run();
}

void SqliteStore::SetAdmin(int64_t userId, bool admin) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "UPDATE users SET admin = ? WHERE id = ?");
    s.Bind(1, admin ? 1 : 0).Bind(2, userId).Run();
}

void SqliteStore::SetQuestions(int64_t userId, const std::array<std::string, 3>& questions,
                               const std::array<std::string, 3>& answerHashes) {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "UPDATE users SET q1 = ?, q2 = ?, q3 = ?, a1 = ?, a2 = ?, a3 = ? WHERE id = ?");
    for (int i = 0; i < 3; ++i) {
        s.Bind(1 + i, questions[static_cast<size_t>(i)]);
        s.Bind(4 + i, answerHashes[static_cast<size_t>(i)]);
    }
    s.Bind(7, userId).Run();
}

void SqliteStore::AddSession(const std::string& accessHash, int64_t userId, int64_t nowMs) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT OR REPLACE INTO sessions(access, user, seen) VALUES(?, ?, ?)");
    s.Bind(1, accessHash).Bind(2, userId).Bind(3, nowMs).Run();
}

std::optional<int64_t> SqliteStore::UseSession(const std::string& accessHash, int64_t nowMs,
                                               int64_t idleMs) {
    std::lock_guard lock(mutex_);
    // Writes are spared on most requests: expired sessions are purged at most
    // once a minute, and a session's time is refreshed only when it has aged
    // by a tenth of the idle period.
    if (nowMs - lastPurgeMs_ > 60'000 || nowMs < lastPurgeMs_) {
        Statement drop(db_, "DELETE FROM sessions WHERE seen < ?");
        drop.Bind(1, nowMs - idleMs).Run();
        lastPurgeMs_ = nowMs;
    }
    Statement find(db_, "SELECT user, seen FROM sessions WHERE access = ? AND seen >= ?");
    find.Bind(1, accessHash).Bind(2, nowMs - idleMs);
    if (!find.Step())
        return std::nullopt;
    const int64_t user = find.Int(0);
    if (nowMs - find.Int(1) > idleMs / 10) {
        Statement touch(db_, "UPDATE sessions SET seen = ? WHERE access = ?");
        touch.Bind(1, nowMs).Bind(2, accessHash).Run();
    }
    return user;
}

void SqliteStore::DropUserSessions(int64_t userId) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "DELETE FROM sessions WHERE user = ?");
    s.Bind(1, userId).Run();
}

int64_t SqliteStore::AddLesson(int64_t ownerId, const std::string& infoName,
                               const std::string& audioName) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO lessons(owner, info, audio) VALUES(?, ?, ?)");
    s.Bind(1, ownerId).Bind(2, infoName).Bind(3, audioName).Run();
    return sqlite3_last_insert_rowid(db_);
}

std::optional<ServerStore::Lesson> SqliteStore::FindLesson(int64_t id) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT id, owner, info, audio FROM lessons WHERE id = ?");
    s.Bind(1, id);
    if (!s.Step())
        return std::nullopt;
    return Lesson{s.Int(0), s.Int(1), s.Text(2), s.Text(3)};
}

fs::path SqliteStore::PathOf(FileKind kind, int64_t id) const {
    return directory_ / "files" / std::to_string(static_cast<int>(kind)) /
           (std::to_string(id) + ".z");
}

void SqliteStore::WriteFileAtomically(const fs::path& target, const std::string& bytes) {
    static std::atomic<uint64_t> serial{0};
    const fs::path temporary = directory_ / "files" / "tmp" /
                               (std::to_string(::getpid()) + "-" + std::to_string(++serial));
    if (!FileReplacement::Replace(files_, target.string(), temporary.string(), bytes))
        throw Exception("Cannot write " + target.string());
}

void SqliteStore::PutFile(FileKind kind, int64_t id, const std::string& compressed) {
    WriteFileAtomically(PathOf(kind, id), compressed);
}

std::optional<std::string> SqliteStore::FilePath(FileKind kind, int64_t id) {
    const std::string path = PathOf(kind, id).string();
    if (!files_.Exists(path))
        return std::nullopt;
    return path;
}

std::optional<std::string> SqliteStore::ReadFile(FileKind kind, int64_t id) {
    const std::string path = PathOf(kind, id).string();
    const auto file = files_.Exists(path) ? files_.Open(path, false) : nullptr;
    const int64_t size = file ? file->Size() : -1;
    if (size < 0 || size > INT32_MAX)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (size > 0 && file->ReadAt(0, bytes.data(), static_cast<int32_t>(size)) != size)
        return std::nullopt;
    return bytes;
}

int64_t SqliteStore::AddBulletin(const std::string& text) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "INSERT INTO bulletins(text) VALUES(?)");
    s.Bind(1, text).Run();
    return sqlite3_last_insert_rowid(db_);
}

std::optional<ServerStore::Bulletin> SqliteStore::OneBulletin(const char* sql, int64_t id) {
    std::lock_guard lock(mutex_);
    Statement s(db_, sql);
    s.Bind(1, id);
    if (!s.Step())
        return std::nullopt;
    return Bulletin{s.Int(0), s.Text(1)};
}

std::optional<ServerStore::Bulletin> SqliteStore::LastBulletin() {
    return OneBulletin("SELECT id, text FROM bulletins WHERE id > ? ORDER BY id DESC LIMIT 1", 0);
}

std::optional<ServerStore::Bulletin> SqliteStore::BulletinBefore(int64_t id) {
    return OneBulletin("SELECT id, text FROM bulletins WHERE id < ? ORDER BY id DESC LIMIT 1", id);
}

std::optional<ServerStore::Bulletin> SqliteStore::BulletinAfter(int64_t id) {
    return OneBulletin("SELECT id, text FROM bulletins WHERE id > ? ORDER BY id ASC LIMIT 1", id);
}

int64_t SqliteStore::AddTopic(int32_t status, const std::string& title, const std::string& author,
                              const std::string& content, const std::string& time) {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "INSERT INTO topics(status, title, author, content, posted, replied, activity) "
                "VALUES(?, ?, ?, ?, ?, ?, (SELECT COALESCE(MAX(activity), 0) + 1 FROM topics))");
    s.Bind(1, status).Bind(2, title).Bind(3, author).Bind(4, content).Bind(5, time).Bind(6, time);
    s.Run();
    return sqlite3_last_insert_rowid(db_);
}

std::vector<ServerStore::Topic> SqliteStore::ListTopics(int64_t start, int64_t count) {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "SELECT id, status, title, author, views, replies, replied, posted FROM topics "
                "ORDER BY activity DESC LIMIT ? OFFSET ?");
    s.Bind(1, count).Bind(2, start);
    std::vector<Topic> topics;
    while (s.Step())
        topics.push_back(Topic{s.Int(0), static_cast<int32_t>(s.Int(1)), s.Text(2), s.Text(3),
                               s.Int(4), s.Int(5), s.Text(6), s.Text(7)});
    return topics;
}

bool SqliteStore::AddReply(int64_t topicId, const std::string& author, const std::string& content,
                           const std::string& time) {
    std::lock_guard lock(mutex_);
    Exec("BEGIN IMMEDIATE");
    try {
        Statement update(db_, "UPDATE topics SET replies = replies + 1, replied = ?, "
                              "activity = (SELECT MAX(activity) + 1 FROM topics) WHERE id = ?");
        update.Bind(1, time).Bind(2, topicId).Run();
        if (sqlite3_changes(db_) == 0) {
            Exec("ROLLBACK");
            return false;
        }
        Statement insert(db_,
                         "INSERT INTO articles(topic, author, content, posted) VALUES(?, ?, ?, ?)");
        insert.Bind(1, topicId).Bind(2, author).Bind(3, content).Bind(4, time).Run();
        Exec("COMMIT");
    } catch (...) {
        Exec("ROLLBACK");
        throw;
    }
    return true;
}

std::optional<std::vector<ServerStore::Article>>
SqliteStore::ReadTopic(int64_t topicId, int64_t start, int64_t count) {
    std::lock_guard lock(mutex_);
    Statement update(db_, "UPDATE topics SET views = views + 1 WHERE id = ?");
    update.Bind(1, topicId).Run();
    if (sqlite3_changes(db_) == 0)
        return std::nullopt;
    // The opening post is entry 0, the replies follow.
    Statement s(db_, "SELECT author, content, posted FROM ("
                     " SELECT 0 AS k, author, content, posted FROM topics WHERE id = ?1"
                     " UNION ALL SELECT id, author, content, posted FROM articles WHERE topic = ?1)"
                     " ORDER BY k LIMIT ?2 OFFSET ?3");
    s.Bind(1, topicId).Bind(2, count).Bind(3, start);
    std::vector<Article> articles;
    while (s.Step())
        articles.push_back(Article{s.Text(0), s.Text(1), s.Text(2)});
    return articles;
}

int64_t SqliteStore::AddRelease(int64_t version, const std::string& label,
                                const std::string& compressedPackage) {
    std::lock_guard lock(mutex_);
    Exec("BEGIN IMMEDIATE");
    try {
        Statement s(db_, "INSERT INTO releases(version, label) VALUES(?, ?)");
        s.Bind(1, version).Bind(2, label).Run();
        const int64_t id = sqlite3_last_insert_rowid(db_);
        // The package is in place before the row that offers it is committed.
        WriteFileAtomically(PathOf(FileKind::Release, id), compressedPackage);
        Exec("COMMIT");
        return id;
    } catch (...) {
        Exec("ROLLBACK");
        throw;
    }
}

std::optional<ServerStore::Release> SqliteStore::LatestRelease() {
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "SELECT id, version, label FROM releases ORDER BY version DESC, id DESC LIMIT 1");
    if (!s.Step())
        return std::nullopt;
    return Release{s.Int(0), s.Int(1), s.Text(2)};
}

} // namespace vorel
