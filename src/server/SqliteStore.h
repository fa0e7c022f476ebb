#pragma once

#include "foundation/FileStorage.h"
#include "server/ServerStore.h"

#include <filesystem>
#include <mutex>

struct sqlite3;

namespace vorel {

// The embedded store: one SQLite database in write-ahead-log mode inside the
// data directory, and the files beside it under files/, each written to a
// temporary file, flushed and renamed into place before the database row
// that needs it is committed.
class SqliteStore : public ServerStore {
public:
    // files holds files/ (the database itself is always a real file).
    explicit SqliteStore(const std::filesystem::path& dataDirectory,
                         FileStorage& files = FileStorage::Files());
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    std::optional<int64_t> CreateUser(const std::string& name, const std::string& hash,
                                      bool admin) override;
    std::optional<User> FindUser(const std::string& name) override;
    std::optional<User> UserById(int64_t id) override;
    void SetPassword(int64_t userId, const std::string& hash) override;
    void SetAdmin(int64_t userId, bool admin) override;
    void SetQuestions(int64_t userId, const std::array<std::string, 3>& questions,
                      const std::array<std::string, 3>& answerHashes) override;

    void AddSession(const std::string& accessHash, int64_t userId, int64_t nowMs) override;
    std::optional<int64_t> UseSession(const std::string& accessHash, int64_t nowMs,
                                      int64_t idleMs) override;
    void DropUserSessions(int64_t userId) override;

    int64_t AddLesson(int64_t ownerId, const std::string& infoName,
                      const std::string& audioName) override;
    std::optional<Lesson> FindLesson(int64_t id) override;

    void PutFile(FileKind kind, int64_t id, const std::string& compressed) override;
    std::optional<std::string> FilePath(FileKind kind, int64_t id) override;
    std::optional<std::string> ReadFile(FileKind kind, int64_t id) override;

    int64_t AddBulletin(const std::string& text) override;
    std::optional<Bulletin> LastBulletin() override;
    std::optional<Bulletin> BulletinBefore(int64_t id) override;
    std::optional<Bulletin> BulletinAfter(int64_t id) override;

    int64_t AddTopic(int32_t status, const std::string& title, const std::string& author,
                     const std::string& content, const std::string& time) override;
    std::vector<Topic> ListTopics(int64_t start, int64_t count) override;
    bool AddReply(int64_t topicId, const std::string& author, const std::string& content,
                  const std::string& time) override;
    std::optional<std::vector<Article>> ReadTopic(int64_t topicId, int64_t start,
                                                  int64_t count) override;

    int64_t AddRelease(int64_t version, const std::string& label,
                       const std::string& compressedPackage) override;
    std::optional<Release> LatestRelease() override;

private:
    class Statement;

    void Exec(const char* sql);
    std::optional<User> ReadUser(Statement& statement);
    std::optional<Bulletin> OneBulletin(const char* sql, int64_t id);
    std::filesystem::path PathOf(FileKind kind, int64_t id) const;
    void WriteFileAtomically(const std::filesystem::path& target, const std::string& bytes);

    std::filesystem::path directory_;
    FileStorage& files_;
    sqlite3* db_ = nullptr;
    std::recursive_mutex mutex_;
    int64_t lastPurgeMs_ = 0;
};

} // namespace vorel
