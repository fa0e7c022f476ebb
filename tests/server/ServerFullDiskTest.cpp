// The real server program on a really full disk: its data directory is a
// small tmpfs mounted in a user and mount namespace of its own (unshare),
// which the test fills through /proc/PID/root.
#include "ServerTestSupport.h"
#include "lesson/InfoListClass1.h"
#include "net/ArticleListClass.h"
#include "net/ForumListClass.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

extern char** environ;

using namespace vorel;
using namespace vorel::test;

namespace {

std::string InfoFile(const std::string& text) {
    InfoListClass1 info;
    info.AddParagraph(nullptr, "s", 0, 10'000'000, text, Local("翻译"));
    MemoryStreamClass bytes;
    info.SaveToStream(bytes, nullptr);
    return Bytes(bytes);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool NamespacesAvailable() {
    return std::system("unshare --user --map-root-user --mount true >/dev/null 2>&1") == 0;
}

// vorel-server serving a data directory on a tmpfs of the given size.
class ServerOnSmallDisk {
public:
    ServerOnSmallDisk(const TempDir& dir, const std::string& size)
        : disk_(dir.File("disk")), log_(dir.File("server.log")) {
        std::filesystem::create_directories(disk_);
        const std::string out = dir.File("server.out");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<std::string> arguments = {"unshare",
                                              "--user",
                                              "--map-root-user",
                                              "--mount",
                                              "sh",
                                              "-c",
                                              "mount -t tmpfs -o size=" + size +
                                                  " vorel-test \"$0\" && exec \"$1\" serve --data "
                                                  "\"$0/data\" --listen 127.0.0.1:0",
                                              disk_,
                                              VOREL_SERVER_PROGRAM};
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            throw Exception("cannot start unshare");
        // Wait until the listening line names the port.
        std::string printed;
        std::smatch match;
        const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)/");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::regex_search(printed, match, listening) &&
               std::chrono::steady_clock::now() < end && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            printed = ReadAll(out);
        }
        if (!std::regex_search(printed, match, listening))
            throw Exception("the server did not start: " + printed + ReadAll(log_));
        root_ = "http://127.0.0.1:" + match[1].str() + "/";
    }
    ~ServerOnSmallDisk() {
        if (pid_ > 0 && Stop() < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ServerOnSmallDisk(const ServerOnSmallDisk&) = delete;
    ServerOnSmallDisk& operator=(const ServerOnSmallDisk&) = delete;

    const std::string& Root() const { return root_; }
    std::string Log() const { return ReadAll(log_); }
    // A path on the small disk as the server sees it.
    std::string OnDisk(const std::string& name) const {
        return "/proc/" + std::to_string(pid_) + "/root" + disk_ + "/" + name;
    }
    // Fills the disk to the last byte with the file name.
    void Fill(const std::string& name) const {
        const int fd = ::open(OnDisk(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            throw Exception("cannot reach the small disk");
        const std::string block(64 << 10, 'f');
        for (int written = 0; written < 4096;) {
            const ssize_t n = ::write(fd, block.data(), block.size());
            if (n < 0 && errno == ENOSPC)
                break;
            if (n <= 0) {
                ::close(fd);
                throw Exception("writing the filler failed");
            }
            ++written;
        }
        ::fsync(fd);
        ::close(fd);
    }
    // SIGTERM; the exit status, or -1 when it did not end within 10 s.
    int Stop() {
        ::kill(pid_, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    std::string disk_;
    std::string log_;
    pid_t pid_ = 0;
    std::string root_;
};

} // namespace

TEST(ServerFullDiskTest, AFullDiskIsNamedLoginsAndReadingGoOnAndNothingHalfWrittenIsServed) {
    if (!NamespacesAvailable())
        GTEST_SKIP() << "unshare cannot make a user and mount namespace here";
    TempDir dir;
    ServerOnSmallDisk server(dir, "8m");
    ZLibClass zlib;
    NetClass alice(zlib, server.Root());
    alice.RegisterUser("alice", "pw");
    alice.PostTopic(0, "Hello", "Opening post");
    ForumListClass topics;
    alice.GetTopics(0, topics);
    ASSERT_EQ(topics.Count(), 1);
    const std::string thread = topics.At(0)->ThreadID;
    const int32_t lesson = alice.AddCatalog("a.info", "a.mp3");
    const std::string kept = InfoFile("Kept.");
    MemoryStreamClass upload;
    Fill(upload, kept);
    alice.Upload("t", "20", std::to_string(lesson), "../../db/", upload);

    server.Fill("filler");
    const std::string full = "服务器存储空间已满";
    // A lesson file that finds no room: refused with the word, the old one
    // is still served whole.
    Fill(upload, InfoFile("Replaced."));
    EXPECT_EQ(Raised([&] { alice.Upload("t", "20", std::to_string(lesson), "../../db/", upload); }),
              full);
    MemoryStreamClass served;
    alice.DownloadByID("t", "20", std::to_string(lesson), "../../db/", served);
    EXPECT_EQ(Bytes(served), kept);
    // Forum posts until the database finds no room either.
    std::string refusal = "<nothing raised>";
    for (int i = 0; i < 100 && refusal == "<nothing raised>"; ++i)
        refusal = Raised([&] { alice.PostTopic(0, "Filler", std::string(8000, 'x')); });
    EXPECT_EQ(refusal, full);
    EXPECT_EQ(Raised([&] { NetClass(zlib, server.Root()).RegisterUser("bob", "pw"); }), full);

    // Logins and reading go on.
    NetClass again(zlib, server.Root());
    again.Authenticate("alice", "pw");
    ASSERT_TRUE(again.IsLoggedIn());
    for (int i = 0; i < 2; ++i) {
        ArticleListClass articles;
        again.GetReplies(0, thread, articles);
        ASSERT_GE(articles.Count(), 1);
        EXPECT_EQ(articles.At(0)->Content, "Opening post");
    }
    ForumListClass listed;
    again.GetTopics(0, listed);
    ASSERT_GE(listed.Count(), 1);
    EXPECT_EQ(listed.At(listed.Count() - 1)->Views, "2");
    const std::string log = server.Log();
    EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
    EXPECT_NE(log.find("database or disk is full"), std::string::npos) << log;
    EXPECT_EQ(log.find("cannot rollback"), std::string::npos) << log;

    // With room again, writes succeed, the login made meanwhile goes on, and
    // what was held in memory reaches the disk when the server stops.
    std::filesystem::remove(server.OnDisk("filler"));
    again.PostTopic(0, "Room again", "Yes");
    MemoryStreamClass fresh;
    Fill(fresh, InfoFile("Replaced."));
    again.Upload("t", "20", std::to_string(lesson), "../../db/", fresh);
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(server.Log().find("are lost"), std::string::npos) << server.Log();
}

TEST(ServerFullDiskTest, OnPostgreSqlAFullDiskIsNamedAndNothingHalfWrittenAppears) {
    if (!PgTestCluster::SmallDiskPossible())
        GTEST_SKIP() << "a tmpfs under the database's tables needs root and unshare";
    PgTestCluster cluster(int64_t{24} << 20);
    ServerFixture server;
    server.Stop();
    server.storeKind = StoreKind::Postgres;
    server.database = cluster.NewDatabaseOnSmallDisk();
    server.Start();
    // Made without a registration, which would count in the throttle's
    // table: that table stays without a page until the disk is full.
    ASSERT_TRUE(server.store->CreateUser("alice", server.credentials.Hash("pw"), false));
    auto alice = server.Client();
    alice->Authenticate("alice", "pw");
    alice->PostTopic(0, "Hello", "Opening post");
    const int32_t lesson = alice->AddCatalog("a.info", "a.mp3");
    const std::string id = std::to_string(lesson);
    const std::string kept = InfoFile("Kept.");
    MemoryStreamClass upload;
    Fill(upload, kept);
    alice->Upload("t", "20", id, "../../db/", upload);
    // A recording with a megabyte that does not compress: it needs new pages.
    std::string recording = ReadAll(std::string(VOREL_AUDIO_FIXTURES) + "/cbr44-stereo.mp3");
    for (int i = 0; i < 1 << 20; ++i)
        recording.push_back(static_cast<char>((i * 7919) ^ (i >> 3)));

    // The login left its address's mark in the throttle's table; the process
    // remembers it, and the table must have no page when the disk fills.
    ASSERT_EQ(PgRows(server.database, "TRUNCATE strikes; SELECT 1"), "1\n");
    cluster.FillSmallDisk();
    const std::string before = server.StoredFiles();
    const std::string full = "服务器存储空间已满";
    Fill(upload, recording);
    EXPECT_EQ(Raised([&] { alice->Upload("t", "30", id, "../../db/", upload); }), full);
    std::string refusal = "<nothing raised>";
    for (int i = 0; i < 200 && refusal == "<nothing raised>"; ++i)
        refusal = Raised([&] { alice->PostTopic(0, "Filler", std::string(4000, 'x')); });
    EXPECT_EQ(refusal, full);
    // Nothing of the refused writes is visible, and what was stored is served whole.
    EXPECT_EQ(server.StoredFiles(), before);
    EXPECT_EQ(PgRows(server.database, "SELECT count(*) FROM file_chunks c WHERE NOT EXISTS "
                                      "(SELECT 1 FROM files f WHERE (f.kind, f.id, f.generation) "
                                      "= (c.kind, c.id, c.generation))"),
              "0\n");
    MemoryStreamClass served;
    alice->DownloadByID("t", "20", id, "../../db/", served);
    EXPECT_EQ(Bytes(served), kept);

    // Failed logins the database has no room to count are counted by the
    // process: the name is held back all the same.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Raised([&] { server.Client()->Authenticate("alice", "wrong"); }),
                  "用户名或密码错误");
    EXPECT_EQ(Raised([&] { server.Client()->Authenticate("alice", "pw"); }),
              "尝试次数过多，请稍后再试");
    EXPECT_EQ(PgRows(server.database, "SELECT count(*) FROM strikes"), "0\n");

    // With room again the same upload goes through.
    cluster.FreeSmallDisk();
    Fill(upload, recording);
    alice->Upload("t", "30", id, "../../db/", upload);
    alice->DownloadByID("t", "30", id, "../../db/", served);
    EXPECT_EQ(Bytes(served), recording);
    server.Stop();
}
