/*
 * Stores bulletins, forum topics and their replies for SqliteStore. Writes take writeMutex_ and
 * use writer_; reads use a Reader. Topics are ordered by an activity counter: a new topic or a
 * reply sets it to one above the current maximum, so ListTopics shows the most recent activity
 * first. Each ReadTopic counts a view in pending_, and ListTopics adds views not yet written to
 * the stored counts.
 */
#include "server/SqliteStore.h"
#include "server/SqliteStoreReader.h"

#include <string>
#include <vector>

// The message board of SqliteStore: bulletins, topics and their replies.

namespace vorel {

namespace {
using Transaction = SqliteConnection::Transaction;
} // namespace

int64_t SqliteStore::AddBulletin(const std::string& text) {
    std::lock_guard lock(writeMutex_);
    writer_->Prepare("INSERT INTO bulletins(text) VALUES(?)").Bind(1, text).Run();
    return writer_->LastInsertId();
}

// Serves every query below that takes one id at ?1 and selects id and text; a query with no
// matching row gives nullopt.
std::optional<ServerStore::Bulletin> SqliteStore::OneBulletin(const char* sql, int64_t id) {
    Reader reader(*this);
    auto s = reader->Prepare(sql);
    s.Bind(1, id);
    if (!s.Step())
        return std::nullopt;
    return Bulletin{s.Int(0), s.Text(1)};
}

std::optional<ServerStore::Bulletin> SqliteStore::LastBulletin() {
    // With id > 0 and descending order, this picks the highest positive id.
    return OneBulletin("SELECT id, text FROM bulletins WHERE id > ? ORDER BY id DESC LIMIT 1", 0);
}

std::optional<ServerStore::Bulletin> SqliteStore::BulletinBefore(int64_t id) {
    return OneBulletin("SELECT id, text FROM bulletins WHERE id < ? ORDER BY id DESC LIMIT 1", id);
}

std::optional<ServerStore::Bulletin> SqliteStore::BulletinAfter(int64_t id) {
    return OneBulletin("SELECT id, text FROM bulletins WHERE id > ? ORDER BY id ASC LIMIT 1", id);
}

// The activity subquery gives max + 1: 41 becomes 42, and an empty table gives 1. writeMutex_
// keeps two inserts from computing the same value.
int64_t SqliteStore::AddTopic(int32_t status, const std::string& title, const std::string& author,
                              const std::string& content, const std::string& time) {
    std::lock_guard lock(writeMutex_);
    writer_
        ->Prepare("INSERT INTO topics(status, title, author, content, posted, replied, activity) "
                  "VALUES(?, ?, ?, ?, ?, ?, (SELECT COALESCE(MAX(activity), 0) + 1 FROM topics))")
        .Bind(1, status)
        .Bind(2, title)
        .Bind(3, author)
        .Bind(4, content)
        .Bind(5, time)
        .Bind(6, time)
        .Run();
    return writer_->LastInsertId();
}

std::vector<ServerStore::Topic> SqliteStore::ListTopics(int64_t start, int64_t count) {
    std::vector<Topic> topics;
    {
        Reader reader(*this);
        auto s = reader->Prepare(
            "SELECT id, status, title, author, views, replies, replied, posted FROM topics "
            "ORDER BY activity DESC LIMIT ? OFFSET ?");
        // count binds LIMIT and start binds OFFSET, in that order.
        s.Bind(1, count).Bind(2, start);
        while (s.Step())
            topics.push_back(Topic{s.Int(0), static_cast<int32_t>(s.Int(1)), s.Text(2), s.Text(3),
                                   s.Int(4), s.Int(5), s.Text(6), s.Text(7)});
    }
    // Runs after the Reader is released, adding views that the next batch will write.
    for (auto& topic : topics)
        topic.Views += pending_.ViewsOf(topic.Id);
    return topics;
}

bool SqliteStore::AddReply(int64_t topicId, const std::string& author, const std::string& content,
                           const std::string& time) {
    std::lock_guard lock(writeMutex_);
    Transaction transaction(*writer_);
    writer_
        ->Prepare("UPDATE topics SET replies = replies + 1, replied = ?, "
                  "activity = (SELECT MAX(activity) + 1 FROM topics) WHERE id = ?")
        .Bind(1, time)
        .Bind(2, topicId)
        .Run();
    // No changed row means no such topic. The transaction is destroyed uncommitted, and no article
    // is added.
    if (writer_->Changes() == 0)
        return false;
    writer_->Prepare("INSERT INTO articles(topic, author, content, posted) VALUES(?, ?, ?, ?)")
        .Bind(1, topicId)
        .Bind(2, author)
        .Bind(3, content)
        .Bind(4, time)
        .Run();
    transaction.Commit();
    return true;
}

std::optional<std::vector<ServerStore::Article>>
SqliteStore::ReadTopic(int64_t topicId, int64_t start, int64_t count) {
    std::vector<Article> articles;
    {
        Reader reader(*this);
        auto exists = reader->Prepare("SELECT 1 FROM topics WHERE id = ?");
        exists.Bind(1, topicId);
        // Checked separately so that a page past the end gives an empty list, while a missing
        // topic gives nullopt.
        if (!exists.Step())
            return std::nullopt;
        // The opening post is entry 0, the replies follow.
        auto s = reader->Prepare(
            "SELECT author, content, posted FROM ("
            " SELECT 0 AS k, author, content, posted FROM topics WHERE id = ?1"
            " UNION ALL SELECT id, author, content, posted FROM articles WHERE topic = ?1)"
            " ORDER BY k LIMIT ?2 OFFSET ?3");
        // Reply ids are at least 1 here, so the opening post sorts first. start 0 with count 10
        // returns the opening post and the first 9 replies.
        s.Bind(1, topicId).Bind(2, count).Bind(3, start);
        while (s.Step())
            articles.push_back(Article{s.Text(0), s.Text(1), s.Text(2)});
    }
    // Counted after the Reader is released, once per call, even for an empty page.
    pending_.CountView(topicId);
    return articles;
}

} // namespace vorel
