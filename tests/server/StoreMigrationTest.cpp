/*
 * Checks that the server's migrate command copies a SQLite data folder into an empty PostgreSQL
 * database, and that it refuses to do so otherwise. A SqliteStore is filled with the demo set plus
 * extra rows inside its own scope, which ends before the command opens the folder.
 * ServerCommand::Run then migrates it. Both stores are rendered by Contents, which reads only
 * through the ServerStore interface, and the two texts must match. A second migrate into the now
 * non-empty database, and a migrate from a missing folder, must each exit with code 1.
 */
#include "ServerTestSupport.h"
#include "server/DemoData.h"
#include "server/ServerCommand.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>

using namespace vorel;
using namespace vorel::test;

namespace {

using FileKind = ServerStore::FileKind;

// Exit code and both output streams of one command run, kept so that assertions can print err when
// they fail.
struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// Runs the command with an empty input stream and collects out and err in memory, so nothing
// reaches the console.
Outcome Command(const std::vector<std::string>& arguments) {
    std::istringstream in;
    std::ostringstream out, err;
    const int code = ServerCommand::Run(arguments, in, out, err);
    return {code, out.str(), err.str()};
}

// Ties the compared fields into a tuple of references so the structured bindings below can name
// each one. A field added to the struct but not listed here is left out of the comparison.
auto Fields(const ServerStore::User& u) {
    return std::tie(u.Id, u.Name, u.PasswordHash, u.Admin, u.Questions, u.AnswerHashes);
}
auto Fields(const ServerStore::Topic& t) {
    return std::tie(t.Id, t.Status, t.Title, t.Author, t.Views, t.Replies, t.ReplyTime, t.PostTime);
}
auto Fields(const ServerStore::Article& a) {
    return std::tie(a.Author, a.Content, a.PostTime);
}

// Everything a store answers, through its own interface, as one text.
std::string Contents(ServerStore& store) {
    std::ostringstream all;
    // Users and lessons are probed only for ids 1 to 10, so rows beyond that are not compared.
    // Each user is also looked up by name, which checks that the name lookup works on the copy as
    // well.
    for (int64_t id = 1; id <= 10; ++id) {
        if (const auto user = store.UserById(id)) {
            const auto& [i, name, hash, admin, questions, answers] = Fields(*user);
            all << "user " << i << ' ' << name << ' ' << hash << ' ' << admin;
            // Exactly three question and answer slots are printed per user, matching the three
            // that SetQuestions fills below.
            for (size_t q = 0; q < 3; ++q)
                all << ' ' << questions[q] << '=' << answers[q];
            all << ' ' << (store.FindUser(name) ? "found" : "lost") << '\n';
        }
        if (const auto lesson = store.FindLesson(id))
            all << "lesson " << lesson->Id << ' ' << lesson->OwnerId << ' ' << lesson->InfoName
                << ' ' << lesson->AudioName << '\n';
    }
    // File ids 0 to 100 cover the extra files at 98 and 99. The size is printed before the bytes,
    // so a zero-length file still gives a line and differs from a missing one.
    for (const auto kind : {FileKind::Catalog, FileKind::Info, FileKind::Audio, FileKind::Release})
        for (int64_t id = 0; id <= 100; ++id)
            if (const auto bytes = store.ReadFile(kind, id))
                all << "file " << static_cast<int>(kind) << ' ' << id << ' ' << bytes->size() << ' '
                    << *bytes << '\n';
    // Topics are listed up to 100 at a time, and each topic's articles are read the same way. A
    // topic whose read returns nothing adds only its header line.
    for (const auto& topic : store.ListTopics(0, 100)) {
        const auto& [id, status, title, author, views, replies, replied, posted] = Fields(topic);
        all << "topic " << id << ' ' << status << ' ' << title << ' ' << author << ' ' << views
            << ' ' << replies << ' ' << replied << ' ' << posted << '\n';
        const auto articles = store.ReadTopic(id, 0, 100);
        for (const auto& article : articles.value_or(std::vector<ServerStore::Article>{})) {
            const auto& [who, content, time] = Fields(article);
            all << "  " << who << ' ' << content << ' ' << time << '\n';
        }
    }
    // Walks from the newest bulletin back through BulletinBefore until nothing is returned, so the
    // chain of ids is compared as well as the texts.
    for (auto bulletin = store.LastBulletin(); bulletin;
         bulletin = store.BulletinBefore(bulletin->Id))
        all << "bulletin " << bulletin->Id << ' ' << bulletin->Text << '\n';
    if (const auto release = store.LatestRelease())
        all << "release " << release->Id << ' ' << release->Version << ' ' << release->Label
            << '\n';
    // -1 marks a missing result, so an absent session prints differently from a zero time.
    all << "session " << store.SessionProvenMs("s1").value_or(-1) << ' '
        << store.UseSession("s1", 2000, 60'000).value_or(-1) << '\n';
    // Only strikes counted under the throttle "name" are compared.
    for (const auto& strikes : store.AllStrikes("name"))
        all << "strikes " << strikes.Key << ' ' << strikes.Failures << ' ' << strikes.LastMs
            << '\n';
    return all.str();
}

// Uses a temporary folder for the SQLite data and a fresh database from the shared test cluster,
// so runs do not see each other's rows.
TEST(StoreMigrationTest, TheDemoDataSetRoundTripsIntoAnEmptyDatabaseOnly) {
    TempDir dir;
    const auto data = dir.Path() / "data";
    Credentials credentials{Credentials::Cost::Minimal, 2};
    {
        SqliteStore store(data);
        DemoData::Create(store, credentials, dir.Path() / "work");
        // What the demo set lacks: another user with questions, a session,
        // a reply, a throttle count, a release and files of odd sizes.
        const auto alice = store.CreateUser("alice", credentials.Hash("pw"), false);
        ASSERT_TRUE(alice);
        store.SetQuestions(*alice, {"q1", "", ""}, {credentials.Hash("a1"), "", ""});
        store.AddSession("s1", *alice, 1000);
        const int64_t topic = store.AddTopic(1, "Title", "alice", "Post", "2026-01-01");
        ASSERT_TRUE(store.AddReply(topic, "bob", "Reply", "2026-01-02"));
        // Keys and bodies that hold zero bytes are built with explicit lengths, because a plain
        // string literal would end at the first zero byte.
        store.AddStrike("name", std::string("mallory\0\xff", 9), 5000, 0);
        store.AddRelease(3, "0.1.3", std::string("package\0bytes", 13));
        store.PutFile(FileKind::Info, 99, std::string("\0\x01\x02 binary", 10));
        // An empty file checks that zero-length content comes across as present, not as missing.
        store.PutFile(FileKind::Audio, 98, "");
    }
    const std::string database = PgTestCluster::Shared().NewDatabase();
    const Outcome migrated = Command({"migrate", "--from", data.string(), "--to", database});
    ASSERT_EQ(migrated.code, 0) << migrated.err;
    // The command reports its check of the copy on standard output.
    EXPECT_NE(migrated.out.find("verified"), std::string::npos) << migrated.out;

    SqliteStore source(data);
    PgStore copy(database);
    const std::string expected = Contents(source);
    // These substring checks make sure the source text really holds the demo's files and the odd
    // strike key, so the equality below cannot pass on two empty renderings.
    EXPECT_NE(expected.find("file 30 3 "), std::string::npos) << "the demo's third recording";
    EXPECT_NE(expected.find("strikes mallory"), std::string::npos);
    EXPECT_EQ(Contents(copy), expected);
    // New rows continue the numbering on both.
    EXPECT_EQ(copy.CreateUser("carol", "h", false), source.CreateUser("carol", "h", false));
    // Creating the same rows on both stores must yield equal new ids, which shows the copy's
    // counters continue from where the source's stand.
    EXPECT_EQ(copy.AddTopic(0, "t", "a", "c", "x"), source.AddTopic(0, "t", "a", "c", "x"));
    EXPECT_EQ(copy.AddBulletin("b"), source.AddBulletin("b"));

    // A database that holds anything is refused and keeps what it holds.
    const Outcome again = Command({"migrate", "--from", data.string(), "--to", database});
    // A refused migrate exits 1 and names the reason in err. The row count then proves the row
    // written above is still there exactly once.
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("not empty"), std::string::npos) << again.err;
    EXPECT_EQ(PgRows(database, "SELECT count(*) FROM users WHERE name = 'carol'"), "1\n");
    // A data folder that does not exist is refused before the target database is used.
    const Outcome nothing =
        Command({"migrate", "--from", (dir.Path() / "none").string(), "--to", database});
    EXPECT_EQ(nothing.code, 1);
    EXPECT_NE(nothing.err.find("No data folder"), std::string::npos) << nothing.err;
}

} // namespace
