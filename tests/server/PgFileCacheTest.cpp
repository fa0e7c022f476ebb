// The PostgreSQL store's local copies of the files it sends: a real cluster
// and a real cache folder.
#include "../support/TempDir.h"
#include "PgTestCluster.h"
#include "ServerTestSupport.h"
#include "server/PgStore.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace vorel;
using namespace vorel::test;
namespace fs = std::filesystem;

namespace {

// What a store says at start about its connections, beside these tests' point.
bool IsPoolLine(const std::string& line) {
    return line.rfind("PostgreSQL allows", 0) == 0 ||
           line.find("server processes") != std::string::npos;
}

using FileKind = ServerStore::FileKind;

struct Sent {
    std::string bytes;
    bool fromCopy = false; // sent from a descriptor
};

// A download as the server makes it: from the descriptor when the source
// offers one, else read piece by piece from the start.
Sent Send(ServerStore& store, FileKind kind, int64_t id) {
    const auto source = store.OpenFile(kind, id);
    if (!source)
        return {"<no file>", false};
    std::string bytes(static_cast<size_t>(source->Size()), '\0');
    const int fd = source->TakeDescriptor();
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t piece = std::min<size_t>(100'000, bytes.size() - done);
        const size_t n =
            fd >= 0 ? static_cast<size_t>(std::max<ssize_t>(
                          0, ::pread(fd, bytes.data() + done, piece, static_cast<off_t>(done))))
                    : source->Read(static_cast<int64_t>(done), bytes.data() + done, piece);
        if (n == 0)
            break;
        done += n;
    }
    if (fd >= 0)
        ::close(fd);
    bytes.resize(done);
    return {bytes, fd >= 0};
}

// The folder's files and their sizes, temporary ones included (not its own
// note of the machine's boot).
std::map<std::string, int64_t> Folder(const fs::path& folder) {
    std::map<std::string, int64_t> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != ".boot")
            files[entry.path().filename().string()] = static_cast<int64_t>(entry.file_size());
    return files;
}

int64_t Total(const std::map<std::string, int64_t>& files) {
    int64_t total = 0;
    for (const auto& [name, size] : files)
        total += size;
    return total;
}

// The ids of the audio files with a copy in the folder.
std::vector<int64_t> CopiedIds(const fs::path& folder) {
    std::vector<int64_t> ids;
    for (const auto& [name, size] : Folder(folder)) {
        const size_t at = name.find("-30-");
        if (at != std::string::npos)
            ids.push_back(std::stoll(name.substr(at + 4)));
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

class PgFileCacheTest : public ::testing::Test {
protected:
    PgStore::Options Cached(int64_t bytes = int64_t{64} << 20) const {
        PgStore::Options options;
        options.fileCacheBytes = bytes;
        options.fileCacheDirectory = folder;
        return options;
    }

    TempDir dir;
    fs::path folder = dir.Path() / "cache";
    std::string database = PgTestCluster::Shared().NewDatabase();
};

TEST_F(PgFileCacheTest, AFileIsSentAlikeFromTheDatabaseAndFromItsCopy) {
    PgStore store(database, Cached());
    ASSERT_EQ(store.FileCacheDirectory(), folder);
    // Within one slice, one chunk exactly, and across chunks.
    const std::vector<size_t> sizes = {1, 200'000, size_t{1} << 20, (size_t{5} << 19) + 3};
    for (size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        const auto id = static_cast<int64_t>(i + 1);
        const std::string bytes = Pattern(sizes[i], static_cast<char>(i));
        store.PutFile(FileKind::Audio, id, bytes);
        const Sent cold = Send(store, FileKind::Audio, id);
        EXPECT_FALSE(cold.fromCopy);
        EXPECT_TRUE(cold.bytes == bytes);
        const Sent warm = Send(store, FileKind::Audio, id);
        EXPECT_TRUE(warm.fromCopy);
        EXPECT_TRUE(warm.bytes == bytes);
    }
    EXPECT_EQ(Folder(folder).size(), sizes.size());
    // Copies of stored files are private.
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (const auto& [name, size] : Folder(folder)) {
        ASSERT_EQ(::stat((folder / name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
}

TEST_F(PgFileCacheTest, AReplacedOrDeletedFileIsNeverSentFromItsOldCopy) {
    PgStore store(database, Cached());
    PgStore other(database); // another process, without a cache
    const std::string a = Pattern((size_t{2} << 20) + 9, 'a');
    const std::string b = Pattern(a.size(), 'b'); // the same size
    store.PutFile(FileKind::Audio, 4, a);
    Send(store, FileKind::Audio, 4);
    ASSERT_TRUE(Send(store, FileKind::Audio, 4).fromCopy);

    other.PutFile(FileKind::Audio, 4, b);
    const Sent replaced = Send(store, FileKind::Audio, 4);
    EXPECT_FALSE(replaced.fromCopy);
    EXPECT_TRUE(replaced.bytes == b);
    const Sent copied = Send(store, FileKind::Audio, 4);
    EXPECT_TRUE(copied.fromCopy);
    EXPECT_TRUE(copied.bytes == b);

    PgRows(database, "DELETE FROM files WHERE kind = 30 AND id = 4");
    EXPECT_EQ(store.OpenFile(FileKind::Audio, 4), nullptr);
}

TEST_F(PgFileCacheTest, ADownloadCutMidwayLeavesNoCopyAndTheNextIsWhole) {
    PgStore store(database, Cached());
    const std::string bytes = Pattern((size_t{3} << 20) + 1, 'c');
    store.PutFile(FileKind::Audio, 2, bytes);
    // Offsets read before the client went away: a piece of the first slice,
    // two whole chunks, and a jump past the start (no copy from such reads).
    const std::vector<std::vector<int64_t>> cuts = {
        {0}, {0, 262'144, 524'288, 786'432, 1'048'576, 1'310'720, 1'572'864, 1'835'008}, {1 << 20}};
    for (const auto& offsets : cuts) {
        SCOPED_TRACE(offsets.size());
        {
            const auto source = store.OpenFile(FileKind::Audio, 2);
            ASSERT_TRUE(source);
            std::string buffer(1000, '\0');
            for (const int64_t offset : offsets)
                ASSERT_GT(source->Read(offset, buffer.data(), buffer.size()), 0u);
        }
        EXPECT_TRUE(Folder(folder).empty());
    }
    const Sent next = Send(store, FileKind::Audio, 2);
    EXPECT_FALSE(next.fromCopy);
    EXPECT_TRUE(next.bytes == bytes);
    const auto files = Folder(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->second, static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(Send(store, FileKind::Audio, 2).bytes == bytes);
}

// The same through the server: a client that goes away after the first
// bytes leaves nothing in the folder.
TEST(PgFileCacheServerTest, AClientLeavingMidwayLeavesNoCopyBehind) {
    ServerFixture fixture(StoreKind::Postgres);
    const fs::path folder = fixture.dir.Path() / "file-cache";
    // More than the socket buffers hold, and not compressible.
    std::string bytes(size_t{12} << 20, '\0');
    std::mt19937 random(9);
    for (char& c : bytes)
        c = static_cast<char>(random());
    fixture.store->PutFile(FileKind::Audio, 1, bytes);
    const std::string body = "AccessID=" + fixture.NewUser("u")->AccessID() +
                             "&ActionName=DOWNLOAD_BY_ID&CatalogID=30&FileID=1&Path=x";
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        const int small = 16 << 10;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(fixture.server->Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::string request = "POST /Vorel/QuorinV7.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Content-Type: application/x-www-form-urlencoded\r\n"
                                    "Content-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        std::string buffer(64 << 10, '\0');
        size_t got = 0;
        while (got < (size_t{300} << 10)) {
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            ASSERT_GT(n, 0);
            got += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    // The server notices at its next send.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Folder(folder).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Folder(folder).empty());
    EXPECT_TRUE(fixture.PostForm(body) == bytes);
    const auto files = Folder(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->second, static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(fixture.PostForm(body) == bytes);
}

TEST_F(PgFileCacheTest, TheFolderKeepsToItsLimitDroppingTheLeastRecentlyUsed) {
    const size_t size = (size_t{1} << 20) + 1000;
    const int64_t limit = 3 * static_cast<int64_t>(size) + 1; // room for three
    PgStore store(database, Cached(limit));
    for (int64_t id = 1; id <= 5; ++id)
        store.PutFile(FileKind::Audio, id, Pattern(size, static_cast<char>(id)));
    store.PutFile(FileKind::Audio, 9, Pattern(static_cast<size_t>(limit) + 1, 'z'));
    // Downloads in order, a hit in between, and what is kept after each.
    struct Step {
        int64_t id;
        std::vector<int64_t> kept;
    };
    const std::vector<Step> steps = {{1, {1}},       {2, {1, 2}},    {3, {1, 2, 3}}, {1, {1, 2, 3}},
                                     {4, {1, 3, 4}}, {5, {1, 4, 5}}, {9, {1, 4, 5}}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.id);
        // Apart in time, so the order of use is plain to the file times.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(Send(store, FileKind::Audio, step.id).bytes,
                  Pattern(step.id == 9 ? static_cast<size_t>(limit) + 1 : size,
                          static_cast<char>(step.id == 9 ? 'z' : step.id)));
        EXPECT_EQ(CopiedIds(folder), step.kept);
        EXPECT_LE(Total(Folder(folder)), limit);
    }
}

TEST_F(PgFileCacheTest, ACopyMadeForAnotherDatabaseIsNeverUsed) {
    const std::string otherDatabase = PgTestCluster::Shared().NewDatabase();
    PgStore store(database, Cached());
    PgStore other(otherDatabase, Cached());
    EXPECT_NE(store.Identity(), other.Identity());
    // The same kind, id, size and generation in both.
    const std::string a = Pattern(300'000, 'a');
    const std::string b = Pattern(300'000, 'b');
    store.PutFile(FileKind::Audio, 1, a);
    other.PutFile(FileKind::Audio, 1, b);
    EXPECT_EQ(PgRows(database, "SELECT generation FROM files"),
              PgRows(otherDatabase, "SELECT generation FROM files"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(Send(store, FileKind::Audio, 1).bytes == a);
        EXPECT_TRUE(Send(other, FileKind::Audio, 1).bytes == b);
    }
    EXPECT_EQ(Folder(folder).size(), 2u);

    // A database made before there were identities gets a new one; its old
    // copies are not used.
    PgRows(database, "DROP TABLE store_identity");
    PgStore upgraded(database, Cached());
    EXPECT_NE(upgraded.Identity(), store.Identity());
    EXPECT_EQ(upgraded.Identity().size(), 32u);
    EXPECT_FALSE(Send(upgraded, FileKind::Audio, 1).fromCopy);
    EXPECT_TRUE(Send(upgraded, FileKind::Audio, 1).bytes == a);
    EXPECT_EQ(PgStore(database).Identity(), upgraded.Identity());
}

// A backup restored as a new database carries the identity, and its next
// generations repeat the original's.
TEST_F(PgFileCacheTest, ADatabaseRestoredBesideItsOriginalKeepsItsCopiesApart) {
    PgStore(database).PutFile(FileKind::Audio, 1, Pattern(1000, 'a'));
    std::string name = PgRows(database, "SELECT current_database()");
    name.pop_back();
    const std::string restored = PgTestCluster::Shared().ConnectionString(name + "_restored");
    PgRows(PgTestCluster::Shared().ConnectionString("postgres"),
           ("CREATE DATABASE " + name + "_restored TEMPLATE " + name).c_str());
    PgStore original(database, Cached());
    PgStore copy(restored, Cached());
    EXPECT_EQ(copy.Identity(), original.Identity());
    const std::string b = Pattern(1000, 'b');
    const std::string c = Pattern(1000, 'c');
    original.PutFile(FileKind::Audio, 1, b);
    copy.PutFile(FileKind::Audio, 1, c);
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(Send(original, FileKind::Audio, 1).bytes == b) << round;
        EXPECT_TRUE(Send(copy, FileKind::Audio, 1).bytes == c) << round;
    }
}

TEST_F(PgFileCacheTest, TwoStoresSharingAFolderFillItOnceAndStayCorrect) {
    PgStore first(database, Cached());
    PgStore second(database, Cached());
    const std::string a = Pattern((size_t{2} << 20) + 77, 'a');
    first.PutFile(FileKind::Info, 6, a);
    // Both miss at once: one writes the copy, the other streams.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto one = std::async(std::launch::async, [&] { return Send(first, FileKind::Info, 6); });
        auto two = std::async(std::launch::async, [&] { return Send(second, FileKind::Info, 6); });
        EXPECT_TRUE(one.get().bytes == a);
        EXPECT_TRUE(two.get().bytes == a);
        const auto files = Folder(folder);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files.begin()->second, static_cast<int64_t>(a.size()));
    }
    EXPECT_TRUE(Send(second, FileKind::Info, 6).fromCopy);
    const std::string b = Pattern(a.size(), 'b');
    second.PutFile(FileKind::Info, 6, b);
    // A process starting while another writes a copy leaves that copy be.
    {
        const auto writing = first.OpenFile(FileKind::Info, 6);
        ASSERT_TRUE(writing);
        std::string buffer(1000, '\0');
        ASSERT_EQ(writing->Read(0, buffer.data(), buffer.size()), buffer.size());
        PgStore starting(database, Cached());
        for (int64_t at = 1 << 18; at < writing->Size(); at += 1 << 18)
            ASSERT_GT(writing->Read(at, buffer.data(), buffer.size()), 0u);
    }
    EXPECT_TRUE(Send(second, FileKind::Info, 6).fromCopy);
    EXPECT_TRUE(Send(first, FileKind::Info, 6).bytes == b);
    EXPECT_TRUE(Send(second, FileKind::Info, 6).bytes == b);
}

TEST_F(PgFileCacheTest, LeftoversGoAtStartAndAnUnusableFolderOnlyCostsTheCopies) {
    // Copies are kept only within one boot of the machine (they are not
    // flushed); a dead writer's temporary file always goes.
    std::string boot;
    std::ifstream("/proc/sys/kernel/random/boot_id") >> boot;
    struct Case {
        const char* noted; // the boot the folder notes; null for none
        bool kept;
    };
    const std::vector<Case> cases = {{nullptr, false}, {"another-boot", false}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noted ? c.noted : "none");
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (c.noted)
            std::ofstream(folder / ".boot") << (*c.noted ? c.noted : boot) << '\n';
        std::ofstream(folder / "abc.1-30-1-1.part") << "half a file";
        std::ofstream(folder / "abc.1-30-1-1") << "a whole one";
        std::ofstream(folder / "notes") << "not a copy"; // never touched
        PgStore store(database, Cached());
        using Files = std::map<std::string, int64_t>;
        EXPECT_EQ(Folder(folder),
                  (c.kept ? Files{{"abc.1-30-1-1", 11}, {"notes", 10}} : Files{{"notes", 10}}));
    }
    const std::string bytes = Pattern(500'000, 'u');
    PgStore(database).PutFile(FileKind::Audio, 1, bytes);

    // A folder that cannot be made: each download streams, one line says why.
    std::ofstream(dir.Path() / "plain") << "not a folder";
    std::vector<std::string> lines;
    PgStore::Options options = Cached();
    options.fileCacheDirectory = dir.Path() / "plain" / "cache";
    options.log = [&](const std::string& line) {
        if (!IsPoolLine(line))
            lines.push_back(line);
    };
    PgStore store(database, options);
    for (int i = 0; i < 2; ++i) {
        const Sent sent = Send(store, FileKind::Audio, 1);
        EXPECT_FALSE(sent.fromCopy);
        EXPECT_TRUE(sent.bytes == bytes);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("File cache"), std::string::npos) << lines[0];
}

// Writes that fail midway (here: beyond a file size limit, as on a full
// disk) cost the copy, not the download, and are logged once.
TEST_F(PgFileCacheTest, ACopyThatCannotBeWrittenCostsNothingButTheCopy) {
    std::vector<std::string> lines;
    PgStore::Options options = Cached();
    options.log = [&](const std::string& line) {
        if (!IsPoolLine(line))
            lines.push_back(line);
    };
    PgStore store(database, options);
    const std::string bytes = Pattern((size_t{1} << 20) + 5, 'f');
    store.PutFile(FileKind::Audio, 1, bytes);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 300'000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::array<Sent, 2> sent;
    for (Sent& one : sent)
        one = Send(store, FileKind::Audio, 1);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signal);
    for (const Sent& one : sent) {
        EXPECT_FALSE(one.fromCopy);
        EXPECT_TRUE(one.bytes == bytes);
    }
    EXPECT_TRUE(Folder(folder).empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("File cache"), std::string::npos) << lines[0];
    // With room again, the next download makes the copy.
    Send(store, FileKind::Audio, 1);
    EXPECT_TRUE(Send(store, FileKind::Audio, 1).fromCopy);
}

} // namespace
