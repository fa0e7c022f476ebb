// The forum and the bulletins on PostgreSQL.
#include "server/PgStore.h"
#include "server/PgStoreLease.h"

#include <algorithm>

namespace vorel {

// Sends the text as a byte parameter and takes the new row's id from the RETURNING column at row
// 0, column 0.
int64_t PgStore::AddBulletin(const std::string& text) {
    Lease c(*this);
    return c
        ->Run("add_bulletin", "INSERT INTO bulletins(text) VALUES($1) RETURNING id",
              {PgConnection::Bytes(text)})
        .Int(0, 0);
}

// Shared by the three bulletin lookups: each caller passes its own statement name and SQL with
// exactly one numeric parameter. An empty result gives nullopt; otherwise column 0 is the id and
// column 1 is the text.
std::optional<ServerStore::Bulletin> PgStore::OneBulletin(const char* name, const char* sql,
                                                          int64_t id) {
    Lease c(*this);
    const auto r = c->Run(name, sql, {PgConnection::Number(id)});
    if (r.Rows() == 0)
        return std::nullopt;
    return Bulletin{r.Int(0, 0), r.Text(0, 1)};
}

// Passes 0 so the query keeps the one-parameter shape OneBulletin expects, and yields the highest
// id above 0. With ids 3, 7 and 9 it returns 9.
std::optional<ServerStore::Bulletin> PgStore::LastBulletin() {
    return OneBulletin("bulletin_last",
                       "SELECT id, text FROM bulletins WHERE id > $1 ORDER BY id DESC LIMIT 1", 0);
}

// The nearest older bulletin. With ids 3, 7 and 9, id 9 gives 7 and id 3 gives nullopt.
std::optional<ServerStore::Bulletin> PgStore::BulletinBefore(int64_t id) {
    return OneBulletin("bulletin_before",
                       "SELECT id, text FROM bulletins WHERE id < $1 ORDER BY id DESC LIMIT 1", id);
}

// The nearest newer bulletin, in ascending order. With ids 3, 7 and 9, id 3 gives 7 and id 9 gives
// nullopt. Together with BulletinBefore it steps through bulletins one id at a time.
std::optional<ServerStore::Bulletin> PgStore::BulletinAfter(int64_t id) {
    return OneBulletin("bulletin_after",
                       "SELECT id, text FROM bulletins WHERE id > $1 ORDER BY id ASC LIMIT 1", id);
}

// $5 fills both posted and replied, so a topic without replies shows its posting time as its last
// reply. The new id comes back through RETURNING.
int64_t PgStore::AddTopic(int32_t status, const std::string& title, const std::string& author,
                          const std::string& content, const std::string& time) {
    Lease c(*this);
    return c
        ->Run("add_topic",
              "INSERT INTO topics(status, title, author, content, posted, replied) "
              "VALUES($1, $2, $3, $4, $5, $5) RETURNING id",
              {PgConnection::Number(status), PgConnection::Bytes(title),
               PgConnection::Bytes(author), PgConnection::Bytes(content),
               PgConnection::Bytes(time)})
        .Int(0, 0);
}

// Sorts by activity, which AddReply sets from the topic_activity sequence, so the most recently
// replied topics come first. Negative arguments are clamped: count -5 becomes LIMIT 0 and an empty
// list, and start -3 becomes OFFSET 0.
std::vector<ServerStore::Topic> PgStore::ListTopics(int64_t start, int64_t count) {
    Lease c(*this);
    const auto r =
        c->Run("list_topics",
               "SELECT id, status, title, author, views, replies, replied, posted FROM topics "
               "ORDER BY activity DESC LIMIT $1 OFFSET $2",
               {PgConnection::Number(std::max<int64_t>(count, 0)),
                PgConnection::Number(std::max<int64_t>(start, 0))});
    std::vector<Topic> topics;
    // The column indexes follow the SELECT order. Status is narrowed back to int32 because
    // AddTopic stores it from an int32.
    for (int i = 0; i < r.Rows(); ++i)
        topics.push_back(Topic{r.Int(i, 0), static_cast<int32_t>(r.Int(i, 1)), r.Text(i, 2),
                               r.Text(i, 3), r.Int(i, 4), r.Int(i, 5), r.Text(i, 6), r.Text(i, 7)});
    return topics;
}

// The topic is updated before the article is inserted, so a reply is added only to a topic that
// exists. Both statements commit together in one transaction.
bool PgStore::AddReply(int64_t topicId, const std::string& author, const std::string& content,
                       const std::string& time) {
    Lease c(*this);
    PgTransaction transaction(*c);
    const auto updated = c->Run("reply_topic",
                                "UPDATE topics SET replies = replies + 1, replied = $1, "
                                "activity = nextval('topic_activity') WHERE id = $2",
                                {PgConnection::Bytes(time), PgConnection::Number(topicId)});
    // No updated row means no topic has this id. The method returns before Commit, so no article
    // is inserted.
    if (updated.Affected() == 0)
        return false;
    c->Run("add_article",
           "INSERT INTO articles(topic, author, content, posted) VALUES($1, $2, $3, $4)",
           {PgConnection::Number(topicId), PgConnection::Bytes(author),
            PgConnection::Bytes(content), PgConnection::Bytes(time)});
    transaction.Commit();
    return true;
}

// Runs without a transaction. A topic that exists gets its view counted even when the requested
// page turns out empty.
std::optional<std::vector<ServerStore::Article>> PgStore::ReadTopic(int64_t topicId, int64_t start,
                                                                    int64_t count) {
    Lease c(*this);
    // Counting the view first tells whether the topic exists.
    const auto counted = c->Run("count_view", "UPDATE topics SET views = views + 1 WHERE id = $1",
                                {PgConnection::Number(topicId)});
    if (counted.Affected() == 0)
        return std::nullopt;
    // The opening post is entry 0, the replies follow.
    const auto r =
        c->Run("read_topic",
               "SELECT author, content, posted FROM ("
               " SELECT 0::bigint AS k, author, content, posted FROM topics WHERE id = $1"
               " UNION ALL SELECT id, author, content, posted FROM articles WHERE topic = $1) t"
               " ORDER BY k LIMIT $2 OFFSET $3",
               {PgConnection::Number(topicId), PgConnection::Number(std::max<int64_t>(count, 0)),
                PgConnection::Number(std::max<int64_t>(start, 0))});
    // With start 0 and count 10 this holds the opening post and up to 9 replies. With start 1 the
    // opening post is skipped.
    std::vector<Article> articles;
    for (int i = 0; i < r.Rows(); ++i)
        articles.push_back(Article{r.Text(i, 0), r.Text(i, 1), r.Text(i, 2)});
    return articles;
}

} // namespace vorel
