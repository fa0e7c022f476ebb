#pragma once

#include "server/PgPool.h"
#include "server/PgRowCache.h"
#include "server/ServerStore.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorel {

class PgConnection;
class PgFileCache;

// The store on PostgreSQL, for deployments where several server processes
// share one database. Everything that must hold across processes lives in
// the database: users, sessions, view counts, the catalog lock (an advisory
// lock) and the files themselves, kept in chunks under a generation number
// that a file's row points to only once every chunk is written, in the same
// transaction.
//
// Files are sent slice by slice straight from the database, so no file is
// ever held whole in memory and the processes share no file system. A
// replaced version's chunks are kept for a grace period, so that a download
// in progress goes on reading the version it began with. A local cache folder
// (PgFileCache) may keep copies of the files sent, so that a file is read from
// the database once per machine and then sent from a descriptor. A server
// process may also remember sessions and file rows (PgRowCache), so that a
// download by a learner who is logged in needs no query at all.
class PgStore : public ServerStore {
public:
    struct Options {
        // Connections: idle ones kept for the next requests (for a while), at
        // most maxConnections open at once (fewer when this process's share
        // of the server's max_connections is smaller: processes says how many
        // server processes are expected on it), waits, timeouts.
        PgPool::Settings pool;
        size_t processes = 1;
        std::function<void(const std::string&)> log;
        // How long the chunks of a replaced file stay for the downloads
        // still reading them.
        std::chrono::seconds replacedFileGrace{3600};
        // Copies of sent files kept locally up to this size (none for 0), in
        // this folder or, when empty, in one under the temporary folder named
        // after the store's identity.
        int64_t fileCacheBytes = 0;
        std::filesystem::path fileCacheDirectory;
        // Sessions and file rows remembered between requests (PgRowCache),
        // for a long-running server.
        bool rememberRows = false;
    };

    // connection: a libpq connection string or postgresql:// address.
    explicit PgStore(const std::string& connection);
    PgStore(const std::string& connection, Options options);
    ~PgStore() override;
    PgStore(const PgStore&) = delete;
    PgStore& operator=(const PgStore&) = delete;

    // A random value made with the schema: tells this database apart from
    // any other, also from an earlier one at the same address.
    const std::string& Identity() const { return identity_; }
    // The cache folder in use; empty when there is none.
    std::filesystem::path FileCacheDirectory() const;
    // True once rows are remembered between requests; waits up to the timeout.
    bool RemembersRows(std::chrono::milliseconds timeout) const;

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
    std::optional<User> SessionUser(const std::string& accessHash, int64_t nowMs,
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

private:
    class Lease;
    class AdvisoryLock;
    class ChunkSource;

    // Run once at start, inside the schema's transaction.
    void RenewNameKeys(PgConnection& c);
    bool PurgeDue(int64_t nowMs, int64_t idleMs) const;
    void PurgeSessions(PgConnection& c, int64_t nowMs, int64_t idleMs);
    std::optional<Bulletin> OneBulletin(const char* name, const char* sql, int64_t id);
    void WriteChunks(PgConnection& c, FileKind kind, int64_t id, const std::string& bytes);
    void PurgeReplacedFiles(bool now = false);
    std::unique_ptr<FileSource> OpenCachedFile(FileKind kind, int64_t id);
    std::optional<PgRowCache::FileRow> FindFileRow(FileKind kind, int64_t id);

    std::string connection_;
    Options options_;
    std::string identity_;
    std::string cacheKey_;
    std::unique_ptr<PgFileCache> cache_;
    std::unique_ptr<PgRowCache> rows_;
    std::unique_ptr<PgPool> pool_;
    std::atomic<int64_t> lastPurgeMs_{0};
    std::atomic<int64_t> lastFilePurgeMs_{0};
};

} // namespace vorel
