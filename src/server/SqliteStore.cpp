#include "server/SqliteStore.h"

#include "foundation/Exception.h"
#include "server/UserNames.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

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

namespace {

// The data folder holds password hashes and sessions: a new one is made for
// its owner alone (0700) and so is a new database file (0600; SQLite gives
// its journal files the database file's mode). Existing ones keep theirs.
void MakePrivateDirectory(const fs::path& directory) {
    if (fs::exists(directory))
        return;
    if (directory.has_parent_path() && !directory.parent_path().empty())
        fs::create_directories(directory.parent_path());
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        throw Exception("Cannot create the data directory " + directory.string() + ": " +
                        std::strerror(errno));
}

void MakePrivateFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && ::close(fd) == 0)
        return;
    if (fd >= 0 || errno != EEXIST)
        throw Exception("Cannot create the database " + file.string() + ": " +
                        std::strerror(errno));
}

} // namespace

SqliteStore::SqliteStore(const fs::path& dataDirectory) : directory_(dataDirectory) {
    MakePrivateDirectory(directory_);
    fs::create_directories(directory_ / "files" / "tmp");
    for (int kind : {10, 20, 30, 40})
        fs::create_directories(directory_ / "files" / std::to_string(kind));
    // Temporary files of an interrupted write are never visible; clear them.
    for (const auto& entry : fs::directory_iterator(directory_ / "files" / "tmp"))
        fs::remove(entry.path());
    const std::string file = (directory_ / "vorel.sqlite").string();
    MakePrivateFile(file);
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
    AddNameKeys();
    // When the session's password was given; older sessions count as long ago.
    if (!HasColumn("sessions", "proven"))
        Exec("ALTER TABLE sessions ADD COLUMN proven INTEGER NOT NULL DEFAULT 0");
}

bool SqliteStore::HasColumn(const char* table, const char* column) {
    // Names of our own schema, never outside text.
    const std::string sql = std::string("SELECT 1 FROM pragma_table_info('") + table +
                            "') WHERE name = '" + column + "'";
    Statement s(db_, sql.c_str());
    return s.Step();
}

void SqliteStore::AddNameKeys() {
    // Names are unique by their look-alike key; databases from before the
    // key get the column, and rows without a key get theirs once.
    if (!HasColumn("users", "name_key"))
        Exec("ALTER TABLE users ADD COLUMN name_key BLOB");
    Exec("CREATE UNIQUE INDEX IF NOT EXISTS users_name_key ON users(name_key)");
    std::vector<std::pair<int64_t, std::string>> unkeyed;
    {
        Statement rows(db_, "SELECT id, name FROM users WHERE name_key IS NULL ORDER BY id");
        while (rows.Step())
            unkeyed.emplace_back(rows.Int(0), rows.Text(1));
    }
    if (unkeyed.empty())
        return;
    Exec("BEGIN IMMEDIATE");
    try {
        for (const auto& [id, name] : unkeyed) {
            // Look-alikes that exist already keep working: the first keeps
            // the key, a later one a key of its own (no name holds a NUL).
            const std::string key = UserNames::Key(name);
            Statement update(db_, "UPDATE users SET name_key = ? WHERE id = ?");
            if (!update.Bind(1, key).Bind(2, id).Run()) {
                Statement own(db_, "UPDATE users SET name_key = ? WHERE id = ?");
                own.Bind(1, key + std::string(1, '\0') + std::to_string(id)).Bind(2, id).Run();
            }
        }
        Exec("COMMIT");
    } catch (...) {
        Exec("ROLLBACK");
        throw;
    }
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
    Statement s(db_, "INSERT INTO users(name, password, admin, name_key) VALUES(?, ?, ?, ?)");
    s.Bind(1, name).Bind(2, hash).Bind(3, admin ? 1 : 0).Bind(4, UserNames::Key(name));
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
    Statement s(db_,
                "INSERT OR REPLACE INTO sessions(access, user, seen, proven) VALUES(?, ?, ?, ?)");
    s.Bind(1, accessHash).Bind(2, userId).Bind(3, nowMs).Bind(4, nowMs).Run();
}

std::optional<int64_t> SqliteStore::SessionProvenMs(const std::string& accessHash) {
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT proven FROM sessions WHERE access = ?");
    s.Bind(1, accessHash);
    if (!s.Step())
        return std::nullopt;
    return s.Int(0);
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
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    if (fd < 0)
        throw Exception("Cannot write " + temporary.string());
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        fs::remove(temporary);
        throw Exception("Cannot write " + temporary.string());
    }
    fs::rename(temporary, target);
    const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void SqliteStore::PutFile(FileKind kind, int64_t id, const std::string& compressed) {
    WriteFileAtomically(PathOf(kind, id), compressed);
}

std::optional<std::string> SqliteStore::FilePath(FileKind kind, int64_t id) {
    const fs::path path = PathOf(kind, id);
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return std::nullopt;
    return path.string();
}

std::optional<std::string> SqliteStore::ReadFile(FileKind kind, int64_t id) {
    std::ifstream in(PathOf(kind, id), std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
