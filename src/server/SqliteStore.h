#pragma once

#include "foundation/FileStorage.h"
#include "server/PendingWrites.h"
#include "server/ServerStore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vorel {

class SqliteConnection;

// The embedded store: one SQLite database in write-ahead-log mode inside the
// data directory, and the files beside it under files/, each written to a
// temporary file, flushed and renamed into place before the database row
// that needs it is committed.
//
// Writes go through one connection, one at a time; reads take a connection
// of their own from a small pool and never wait for a write. Forum views and
// refreshed session times are kept in memory and written in one batch every
// few seconds and when the store closes: a crash loses at most that batch,
// which holds no reply's promise.
class SqliteStore : public ServerStore {
public:
    struct Options {
        std::chrono::milliseconds batchInterval{5000};
        // Caps the database file (0: as much as the disk takes); beyond it
        // writes fail as on a full disk.
        int64_t maxDatabaseBytes = 0;
        // Sessions held in memory while the disk is full.
        size_t maxHeldSessions = 10000;
        // Problems that no request reports (a batch that could not be written).
        std::function<void(const std::string&)> log;
        // Where files/ lives (the database itself is always a real file);
        // null: the real file system.
        FileStorage* files = nullptr;
    };

    explicit SqliteStore(const std::filesystem::path& dataDirectory);
    SqliteStore(const std::filesystem::path& dataDirectory, Options options);
    SqliteStore(const std::filesystem::path& dataDirectory, FileStorage& files);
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
    std::optional<int64_t> SessionProvenMs(const std::string& accessHash) override;

    std::optional<Strikes> FindStrikes(std::string_view scope, const std::string& key) override;
    int64_t AddStrike(std::string_view scope, const std::string& key, int64_t nowMs,
                      int64_t forgetBeforeMs) override;
    void ClearStrikes(std::string_view scope, const std::string& key) override;
    int64_t CountStrikes(std::string_view scope) override;
    std::vector<Strikes> AllStrikes(std::string_view scope) override;
    void DropStrikes(std::string_view scope, int64_t beforeMs,
                     const std::vector<std::string>& keys) override;

    int64_t AddLesson(int64_t ownerId, const std::string& infoName,
                      const std::string& audioName) override;
    std::optional<Lesson> FindLesson(int64_t id) override;

    void PutFile(FileKind kind, int64_t id, const std::string& compressed) override;
    std::unique_ptr<FileSource> OpenFile(FileKind kind, int64_t id) override;
    std::optional<std::string> ReadFile(FileKind kind, int64_t id) override;
    std::unique_ptr<CatalogLock> LockCatalog() override;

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

    // Writes what is kept in memory now; raises Full when it finds no room
    // (it stays in memory then).
    void WriteBatch();

private:
    class Reader;

    void AddNameKeys();
    bool HasColumn(const char* table, const char* column);
    std::optional<Bulletin> OneBulletin(const char* sql, int64_t id);
    std::filesystem::path PathOf(FileKind kind, int64_t id) const;
    void WriteFileAtomically(const std::filesystem::path& target, const std::string& bytes);
    void WriteBatchLocked();
    void BatchLoop(std::stop_token stop);
    // Logs a problem, each kind at most once a minute.
    void Warn(const std::string& kind, const std::string& detail);

    std::filesystem::path directory_;
    Options options_;
    std::unique_ptr<SqliteConnection> writer_;
    std::mutex writeMutex_;
    std::mutex readersMutex_;
    std::vector<std::unique_ptr<SqliteConnection>> idleReaders_;
    PendingWrites pending_;
    std::atomic<int64_t> latestMs_{0};
    std::atomic<int64_t> sessionIdleMs_{0};
    FileStorage& files_;
    int64_t lastPurgeMs_ = 0;
    std::mutex warnMutex_;
    std::map<std::string, std::chrono::steady_clock::time_point> lastWarnings_;
    std::mutex catalogMutex_;
    std::mutex batchMutex_;
    std::condition_variable_any batchWake_;
    std::jthread batchThread_;
};

} // namespace vorel
