#pragma once

#include "foundation/Exception.h"
#include "net/Protocol.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorel {

// What the server keeps. Texts are the 8-bit bytes the client sent. Every
// write is atomic: after a crash either the old or the new state is there.
// The embedded implementation is SqliteStore; PgStore serves deployments
// with several server processes on one PostgreSQL database.
class ServerStore {
public:
    // A write refused for want of space (a full disk or the database's size
    // limit). Nothing of the write is kept; what was stored before stays.
    class Full : public Exception {
    public:
        using Exception::Exception;
    };
    // A request that could not be served now but may be soon: no descriptor
    // free, the database out of connections or restarting, or a lock or
    // statement that took too long. Nothing of the request is kept.
    class Busy : public Exception {
    public:
        using Exception::Exception;
    };

    // Kinds of stored files; the first three are the protocol's file kinds.
    enum class FileKind : int {
        Catalog = static_cast<int>(protocol::FileKind::Catalog),
        Info = static_cast<int>(protocol::FileKind::Info),
        Audio = static_cast<int>(protocol::FileKind::Audio),
        Release = 40
    };

    struct User {
        int64_t Id = 0;
        std::string Name;
        std::string PasswordHash;
        bool Admin = false;
        std::array<std::string, 3> Questions;
        std::array<std::string, 3> AnswerHashes; // empty: question not set
    };
    struct Lesson {
        int64_t Id = 0;
        int64_t OwnerId = 0;
        std::string InfoName;
        std::string AudioName;
    };
    struct Topic {
        int64_t Id = 0;
        int32_t Status = 0;
        std::string Title;
        std::string Author;
        int64_t Views = 0;
        int64_t Replies = 0;
        std::string ReplyTime;
        std::string PostTime;
    };
    struct Article {
        std::string Author;
        std::string Content;
        std::string PostTime;
    };
    struct Bulletin {
        int64_t Id = 0;
        std::string Text;
    };
    struct Release {
        int64_t Id = 0;
        int64_t Version = 0;
        std::string Label;
    };
    // Failed attempts counted for one key (a name or an address) of a
    // throttle; every process on the store sees the same counts.
    struct Strikes {
        std::string Key;
        int64_t Failures = 0;
        int64_t LastMs = 0;
    };

    virtual ~ServerStore() = default;

    // Users. CreateUser returns nullopt when the name or a look-alike of it
    // (the same UserNames::Key) is taken.
    virtual std::optional<int64_t> CreateUser(const std::string& name, const std::string& hash,
                                              bool admin) = 0;
    virtual std::optional<User> FindUser(const std::string& name) = 0;
    virtual std::optional<User> UserById(int64_t id) = 0;
    virtual void SetPassword(int64_t userId, const std::string& hash) = 0;
    virtual void SetAdmin(int64_t userId, bool admin) = 0;
    virtual void SetQuestions(int64_t userId, const std::array<std::string, 3>& questions,
                              const std::array<std::string, 3>& answerHashes) = 0;

    // Sessions keyed by the hash of their access number. Every session starts
    // with a password given at nowMs (login, registration, password change).
    // A session that finds no room on the disk may be held in memory until
    // there is.
    virtual void AddSession(const std::string& accessHash, int64_t userId, int64_t nowMs) = 0;
    // The session's user when it was used within idleMs; refreshes its time.
    virtual std::optional<int64_t> UseSession(const std::string& accessHash, int64_t nowMs,
                                              int64_t idleMs) = 0;
    // UseSession and UserById at once (a store may do it in one query).
    virtual std::optional<User> SessionUser(const std::string& accessHash, int64_t nowMs,
                                            int64_t idleMs) {
        const auto userId = UseSession(accessHash, nowMs, idleMs);
        return userId ? UserById(*userId) : std::nullopt;
    }
    virtual void DropUserSessions(int64_t userId) = 0;
    // When the session's password was given; nullopt for no such session.
    virtual std::optional<int64_t> SessionProvenMs(const std::string& accessHash) = 0;

    // Throttles; scope names one throttle, key what it counts. AddStrike
    // counts one failure at nowMs in one atomic step, starting again from
    // one when the last was before forgetBeforeMs, and returns the count.
    virtual std::optional<Strikes> FindStrikes(std::string_view scope, const std::string& key) = 0;
    virtual int64_t AddStrike(std::string_view scope, const std::string& key, int64_t nowMs,
                              int64_t forgetBeforeMs) = 0;
    virtual void ClearStrikes(std::string_view scope, const std::string& key) = 0;
    virtual int64_t CountStrikes(std::string_view scope) = 0;
    virtual std::vector<Strikes> AllStrikes(std::string_view scope) = 0;
    // Forgets keys last failed before beforeMs, and the keys named.
    virtual void DropStrikes(std::string_view scope, int64_t beforeMs,
                             const std::vector<std::string>& keys) = 0;

    virtual int64_t AddLesson(int64_t ownerId, const std::string& infoName,
                              const std::string& audioName) = 0;
    virtual std::optional<Lesson> FindLesson(int64_t id) = 0;

    // A stored file opened for sending, read piece by piece as it was when
    // opened: a replacement meanwhile changes nothing of what is read (a
    // reading that outlasts the store's grace for replaced files fails
    // instead, never mixing versions).
    class FileSource {
    public:
        virtual ~FileSource() = default;
        virtual int64_t Size() const = 0;
        // A descriptor the caller may send the whole file from and then
        // closes, or -1 when the file is to be read with Read.
        virtual int TakeDescriptor() { return -1; }
        // Up to max bytes from offset; raises when they cannot be read.
        virtual size_t Read(int64_t offset, char* buffer, size_t max) = 0;
    };

    // Files as the zlib streams that travel on the wire.
    virtual void PutFile(FileKind kind, int64_t id, const std::string& compressed) = 0;
    // Null when there is no such file.
    virtual std::unique_ptr<FileSource> OpenFile(FileKind kind, int64_t id) = 0;
    virtual std::optional<std::string> ReadFile(FileKind kind, int64_t id) = 0;

    // Held while an uploaded catalog is checked against the stored one and
    // stored, so that two uploads (from any process on the store) cannot both
    // pass against the same old catalog.
    class CatalogLock {
    public:
        virtual ~CatalogLock() = default;
    };
    virtual std::unique_ptr<CatalogLock> LockCatalog() = 0;

    virtual int64_t AddBulletin(const std::string& text) = 0;
    virtual std::optional<Bulletin> LastBulletin() = 0;
    virtual std::optional<Bulletin> BulletinBefore(int64_t id) = 0;
    virtual std::optional<Bulletin> BulletinAfter(int64_t id) = 0;

    virtual int64_t AddTopic(int32_t status, const std::string& title, const std::string& author,
                             const std::string& content, const std::string& time) = 0;
    // Most recently active first.
    virtual std::vector<Topic> ListTopics(int64_t start, int64_t count) = 0;
    // False when the topic does not exist.
    virtual bool AddReply(int64_t topicId, const std::string& author, const std::string& content,
                          const std::string& time) = 0;
    // The opening post first, then the replies in order; counts a view
    // (view counts may reach the disk a little later than the reading).
    virtual std::optional<std::vector<Article>> ReadTopic(int64_t topicId, int64_t start,
                                                          int64_t count) = 0;

    virtual int64_t AddRelease(int64_t version, const std::string& label,
                               const std::string& compressedPackage) = 0;
    virtual std::optional<Release> LatestRelease() = 0;
};

} // namespace vorel
