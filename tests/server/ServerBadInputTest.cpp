/*
 * Drives the HTTP server, once for each store kind, with malformed, oversized, slow and hostile
 * requests, and checks the word each reply carries. It also checks that the stored files are
 * unchanged and that the server still answers afterwards. The fixture class adds an Upload helper
 * that builds a multipart UPLOAD2 form the way the client does. Connect and SendAllThenRead work
 * on raw sockets, so a test can send requests the client library would never build. Several tests
 * stop the server, change an http or settings limit and start it again, because the new limit only
 * applies to the server that starts after the change.
 */
#include "ServerTestSupport.h"
#include "lesson/DirListClass1.h"
#include "net/MultipartBodyClass.h"
#include "net/Protocol.h"

#include <gtest/gtest.h>

#include <set>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace vorel;
using namespace vorel::test;

namespace {

// ServerFixture receives the store kind from GetParam in the constructor, so the store and server
// are ready before any test body runs.
class ServerBadInputTest : public ::testing::TestWithParam<StoreKind>, public ServerFixture {
public:
    ServerBadInputTest() : ServerFixture(GetParam()) {}

protected:
    // Posts one UPLOAD2 form and returns the raw reply for WordOf. The file goes in as the newfile
    // part and every other field as a plain form part. Path defaults to the same "../../db/" the
    // client sends.
    std::string Upload(const std::string& access, const std::string& kind, const std::string& id,
                       const std::string& file, const std::string& path = "../../db/") {
        MultipartBodyClass body(MultipartBodyClass::MakeBoundary(std::chrono::system_clock::now()));
        body.AddPart("form-data; name=\"newfile\"; filename=\"up_tmp.dat\"", file);
        body.AddPart("form-data; name=\"AccessID\"", access);
        body.AddPart("form-data; name=\"ActionName\"", "UPLOAD2");
        body.AddPart("form-data; name=\"CatalogID\"", kind);
        body.AddPart("form-data; name=\"FileID\"", id);
        body.AddPart("form-data; name=\"Path\"", path);
        // Finish closes the body after the last part; ContentType and Body are read only after it.
        body.Finish();
        return PostRaw(body.ContentType(), Bytes(body.Body()));
    }
};

// Opens a TCP connection to the loopback address on port. If connect fails, the socket is closed
// and -1 is returned, which callers treat as no connection.
int Connect(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A client that sends all of its request, with blocking sends, before it
// reads the reply; the reply's word, or what went wrong on the way.
std::string SendAllThenRead(uint16_t port, const std::string& contentType, size_t bodyBytes) {
    const int fd = Connect(port);
    if (fd < 0)
        return "<no connection>";
    // Content-Length declares bodyBytes whatever is actually sent, so the server judges the
    // request on the declared length.
    const std::string head =
        "POST /Vorel/QuorinV7.php HTTP/1.1\r\nHost: x\r\nContent-Type: " + contentType +
        "\r\nContent-Length: " + std::to_string(bodyBytes) + "\r\n\r\n";
    // A single 64 KiB buffer of 'p' is reused for every body send; a 16 MiB body takes at least
    // 256 sends.
    const std::string piece(64u << 10, 'p');
    std::string failure;
    // The head is sent first, then the body pieces. Because send may write fewer bytes than asked,
    // sent advances by n and the next round resumes from there. A send returning zero or an error
    // ends the loop, and the errno text becomes the result.
    for (size_t sent = 0, total = head.size() + bodyBytes; sent < total && failure.empty();) {
        const bool inHead = sent < head.size();
        const char* data = inHead ? head.data() + sent : piece.data();
        // The last piece is cut to what remains. For example, a 100000-byte body is sent as 65536
        // bytes and then 34464.
        const size_t size = inHead ? head.size() - sent : std::min(piece.size(), total - sent);
        // MSG_NOSIGNAL makes a send on a connection the server already closed fail with an error
        // instead of raising SIGPIPE, which would end the whole test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            failure = std::string("<send: ") + std::strerror(errno) + ">";
        else
            sent += static_cast<size_t>(n);
    }
    std::string reply;
    char buffer[4096];
    ssize_t n = 0;
    // The reply is read only if all sends succeeded, and reading runs until the server closes the
    // connection and recv returns 0.
    while (failure.empty() && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        reply.append(buffer, static_cast<size_t>(n));
    if (failure.empty() && n < 0)
        failure = std::string("<recv: ") + std::strerror(errno) + ">";
    ::close(fd);
    // The word is taken from after the blank line that ends the headers. Without that line, or
    // after any failure, a marker in angle brackets is returned, so the failed EXPECT_EQ shows
    // what went wrong.
    const size_t body = reply.find("\r\n\r\n");
    if (!failure.empty() || body == std::string::npos)
        return failure.empty() ? "<no reply>" : failure;
    return WordOf(reply.substr(body + 4));
}

} // namespace

TEST_P(ServerBadInputTest, MalformedBodiesGetAClearWordAndChangeNothing) {
    auto alice = NewUser("alice");
    const std::string lesson = std::to_string(alice->AddCatalog("a", "b"));
    const std::string access = "AccessID=" + alice->AccessID();
    alice->PostTopic(0, "keep", "me");
    // The snapshot is taken after the setup writes (the catalog and the topic), so only the cases
    // themselves are compared at the end.
    const std::string before = StoredFiles();
    struct Case {
        std::string contentType;
        std::string body;
        std::string word;
    };
    // Each case pairs a content type and body with one expected word. The cases cover empty and
    // unknown actions, broken percent escapes, unsupported types, multipart without a valid part,
    // overlong numbers, path-like ids, a 300-byte name and bytes that are not text. The empty word
    // is the one a successful reply gives, as with the CHECK_RIGHTS case and its 45-digit id.
    const std::vector<Case> cases = {
        {"application/x-www-form-urlencoded", "", "未知的操作"},
        {"application/x-www-form-urlencoded", "ActionName=DROP_TABLES", "未知的操作"},
        {"application/x-www-form-urlencoded", "ActionName=AUTHENTICATE%", "请求格式错误"},
        {"application/x-www-form-urlencoded", "ActionName=%G1", "请求格式错误"},
        {"text/plain", "ActionName=AUTHENTICATE", "不支持的请求格式"},
        {"application/json", "{\"ActionName\":\"AUTHENTICATE\"}", "不支持的请求格式"},
        {"multipart/form-data; boundary=abc", "ActionName=AUTHENTICATE", "请求格式错误"},
        {"multipart/form-data; boundary=abc",
         "\r\n--abc\r\nContent-Disposition: form-data; name=\"ActionName\"\r\n\r\nUPLOAD2",
         "请求格式错误"},
        {"application/x-www-form-urlencoded",
         access + "&ActionName=CHECK_RIGHTS&FileID=" + std::string(45, '7'), ""},
        {"application/x-www-form-urlencoded",
         access +
             "&ActionName=DOWNLOAD_BY_ID&CatalogID=20&"
             "FileID=" +
             lesson + "&Path=../../etc/passwd",
         "文件不存在"},
        {"application/x-www-form-urlencoded",
         access + "&ActionName=DOWNLOAD_BY_ID&CatalogID=..%2F..%2Fetc&FileID=passwd", "参数错误"},
        {"application/x-www-form-urlencoded",
         access + "&ActionName=DOWNLOAD_BY_ID&CatalogID=20&FileID=-1", "参数错误"},
        {"application/x-www-form-urlencoded",
         access + "&ActionName=POST_FORUM&Status=99999999999999&Title=t&Content=c", "参数错误"},
        {"application/x-www-form-urlencoded",
         access + "&ActionName=GET_PREV_BBS&MsgIndex=" + std::string(41, '9'), "参数错误"},
        {"application/x-www-form-urlencoded", access + "&ActionName=CHECK_VERSION&ClientVersion=-3",
         "参数错误"},
        {"application/x-www-form-urlencoded",
         "ActionName=AUTHENTICATE&username=" + std::string(300, 'u') + "&passwd=x",
         "用户名或密码错误"},
        {"application/x-www-form-urlencoded",
         "ActionName=REGISTER_USER&username=%FF%FE%00&passwd=x",
         "用户名不合规：不能为空，不超过64字节，首尾不能有空白，不含控制字符"},
        {"application/x-www-form-urlencoded",
         "ActionName=ADD_CATALOG&AccessID=1&InfoName=a&AudioName=b", "登录已过期，请重新登录"},
    };
    // Only the first 80 characters of a failing body are printed, so the 300-byte name does not
    // flood the output.
    for (const auto& c : cases)
        EXPECT_EQ(WordOf(PostRaw(c.contentType, c.body)), c.word) << c.body.substr(0, 80);
    EXPECT_EQ(StoredFiles(), before);
    // A new name must be text; an account from before that rule whose name
    // is not keeps its bytes as they are and logs in.
    const std::string odd = "\x81\x30\xff\x80";
    EXPECT_EQ(Raised([&] { Client()->RegisterUser(odd, "pw"); }),
              "用户名不合规：不能为空，不超过64字节，首尾不能有空白，不含控制字符");
    // The account is written straight into the store, skipping RegisterUser's name rule, so it
    // stands for an account made before that rule existed.
    ASSERT_TRUE(store->CreateUser(odd, credentials.Hash("pw"), false));
    Client()->Authenticate(odd, "pw");
}

TEST_P(ServerBadInputTest, EveryProtocolActionIsRoutedAndTheLogInIsCheckedFirst) {
    // Without an access number: the actions of a logged-in user ask for it,
    // the others answer their own way; none is unknown.
    const std::set<protocol::Action> open = {
        protocol::Action::Authenticate, protocol::Action::RegisterUser,
        protocol::Action::RecoverPassword, protocol::Action::CheckVersion,
        protocol::Action::DownloadNewClient};
    // Every row of protocol::kActions is posted without an access number, so an action in the
    // table that the server does not route fails here.
    for (const protocol::ActionRow& row : protocol::kActions) {
        const std::string word = WordOf(PostForm("ActionName=" + std::string(row.name)));
        SCOPED_TRACE(std::string(row.name) + ": " + word);
        EXPECT_NE(word, "未知的操作");
        // The log-in-first word must appear exactly for actions outside open; open actions may
        // answer with any other word except the unknown one.
        EXPECT_EQ(word == "请先登录", !open.contains(row.action));
    }
}

TEST_P(ServerBadInputTest, HostileUploadsAreRefusedEarly) {
    auto alice = NewUser("alice");
    auto bob = NewUser("bob");
    const std::string lesson = std::to_string(alice->AddCatalog("a", "b"));
    // Builds a catalog with one entry, named Alice, that carries the lesson id. It is serialised
    // and uploaded compressed as kind 10, id 1, so the later catalog cases meet an existing entry.
    DirListClass1 catalog;
    catalog.NewCurrent();
    catalog.SetCurrentName("Alice");
    catalog.SetCurrentId(std::stoi(lesson));
    catalog.AddCurrent(nullptr);
    MemoryStreamClass bytes;
    catalog.SaveToStream(bytes, nullptr);
    const std::string catalogBytes = Bytes(bytes);
    EXPECT_EQ(WordOf(Upload(alice->AccessID(), "10", "1", Compress(catalogBytes))), "");
    // The snapshot is taken after the accepted catalog upload, so the refused cases below must
    // leave it exactly as it is.
    const std::string before = StoredFiles();

    // A deflate bomb: 4 MB of zeros for the tree limit of 1 MB.
    const std::string bomb = Compress(std::string(4u << 20, '\0'));
    // Four MiB of zeros compress to under 10000 bytes, so the upload's own length is small; only
    // inflating it reveals the size.
    EXPECT_LT(bomb.size(), 10000u);
    struct Case {
        std::string access, kind, id, file, word;
    };
    // The cases cover: the bomb sent as kinds 20 and 10; 5 MiB of 'x' as kind 30; data that is not
    // zlib, the bomb cut to 100 bytes, and an empty file; Bob sending an empty catalog that would
    // drop Alice's entry, or changing Alice's lesson; a path as the id; and no access number.
    const std::vector<Case> cases = {
        {alice->AccessID(), "20", lesson, bomb, "上传的文件太大"},
        {alice->AccessID(), "10", "1", bomb, "上传的文件太大"},
        {alice->AccessID(), "30", lesson, Compress(std::string(5u << 20, 'x')), "上传的文件太大"},
        {alice->AccessID(), "20", lesson, "not zlib at all", "上传的文件已损坏"},
        {alice->AccessID(), "20", lesson, bomb.substr(0, 100), "上传的文件已损坏"},
        {alice->AccessID(), "20", lesson, "", "上传的文件已损坏"},
        {bob->AccessID(), "10", "1", Compress(""), "只能添加目录项，不能修改或删除已有的目录项"},
        {bob->AccessID(), "20", lesson, Compress("x"), "你没有修改这个课文的权限"},
        {alice->AccessID(), "20", "../../etc/passwd", Compress("x"), "参数错误"},
        {"", "20", lesson, Compress("x"), "请先登录"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordOf(Upload(c.access, c.kind, c.id, c.file)), c.word) << c.kind << " " << c.id;
    EXPECT_EQ(StoredFiles(), before);
}

TEST_P(ServerBadInputTest, OversizedAndTruncatedRequestsDoNotHurtTheServer) {
    auto alice = NewUser("alice");
    // Declared larger than the limit: refused before the body is read.
    EXPECT_EQ(WordOf(PostForm("ActionName=X&pad=" + std::string(9u << 20, 'p'))), "请求太大");
    // Truncated body: the connection goes away mid-request.
    const int fd = Connect(server->Port());
    ASSERT_GE(fd, 0);
    // The head declares 1000 bytes, but only the 15 bytes of "ActionName=AUTH" follow before the
    // socket is closed, so the server meets a body that never completes.
    const std::string head = "POST /Vorel/QuorinV7.php HTTP/1.1\r\nHost: x\r\nContent-Type: "
                             "application/x-www-form-urlencoded\r\nContent-Length: 1000\r\n\r\n"
                             "ActionName=AUTH";
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(head.size()));
    ::close(fd);
    // Other paths and methods are plain HTTP errors.
    HttpClientClass poster;
    MemoryStreamClass body, reply;
    // Another path is answered with an HTTP error, which the client raises as Exception.
    EXPECT_THROW(poster.Post(Root() + "Vorel/other.php", "text/plain", body, reply, nullptr),
                 Exception);
    // A normal request still gets its answer after the refused and truncated ones.
    EXPECT_FALSE(alice->CheckRights("1"));
}

// Refused on its declared length, a request's body is never stored; the
// client, which goes on sending it, still gets the word instead of a reset.
TEST_P(ServerBadInputTest, RequestsRefusedBeforeTheirBodyStillGetTheWord) {
    Stop();
    // A 1 MiB body limit, so the 16 MiB requests below exceed it 16 times over.
    http.maxBodyBytes = 1u << 20;
    Start();
    struct Case {
        std::string contentType;
        size_t bytes;
        std::string word;
    };
    // Far more than the socket buffers take, so the client is still sending
    // when the refusal comes.
    const std::vector<Case> cases = {
        {"application/x-www-form-urlencoded", 16u << 20, "请求太大"},
        {"multipart/form-data; boundary=abc", 16u << 20, "请求太大"},
        {"text/plain", 16u << 20, "不支持的请求格式"},
    };
    // Each request's body is sent in full before reading begins, so a server that closed without
    // answering shows up as a send or recv marker, not as the word.
    for (const auto& c : cases)
        EXPECT_EQ(SendAllThenRead(server->Port(), c.contentType, c.bytes), c.word) << c.contentType;
    // A learner's recording over the limit, through the client's own upload.
    auto alice = NewUser("alice");
    const std::string lesson = std::to_string(alice->AddCatalog("a", "b"));
    // A fixed seed of 11 makes every run send the same 8 MiB of noise.
    std::mt19937_64 random(11);
    std::string noise(8u << 20, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    MemoryStreamClass upload;
    Fill(upload, noise);
    // Raised catches the error the client throws and yields its word.
    EXPECT_EQ(Raised([&] { alice->Upload("t", "30", lesson, "../../db/", upload); }), "请求太大");
    // The server serves on.
    EXPECT_TRUE(alice->CheckRights(lesson));
}

TEST_P(ServerBadInputTest, SlowClientsDoNotHoldUpOthers) {
    auto alice = NewUser("alice");
    std::vector<int> slow;
    const std::string head = "POST /Vorel/QuorinV7.php HTTP/1.1\r\nHost: x\r\nContent-Type: "
                             "application/x-www-form-urlencoded\r\nContent-Length: 100\r\n\r\n";
    // Fifty connections are opened first and kept open, each ready to trickle its head.
    for (int i = 0; i < 50; ++i) {
        const int fd = Connect(server->Port());
        ASSERT_GE(fd, 0);
        slow.push_back(fd);
    }
    // A byte a second from each slow client while normal requests go on.
    const auto begin = std::chrono::steady_clock::now();
    size_t sent = 0;
    int answered = 0;
    // Each round sends one more head byte on every slow connection, then makes one normal request
    // and sleeps 300 ms. In 3 seconds that is about 10 rounds, so only about 10 of the head's
    // bytes arrive and no slow request ever completes.
    while (std::chrono::steady_clock::now() - begin < std::chrono::seconds(3)) {
        if (sent < head.size()) {
            for (int fd : slow)
                ::send(fd, head.data() + sent, 1, MSG_NOSIGNAL);
            ++sent;
        }
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_FALSE(alice->CheckRights("1"));
        ++answered;
        // Each normal request must be answered within 2 seconds while the slow connections are
        // open.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // At least 5 of the roughly 10 possible rounds must complete.
    EXPECT_GE(answered, 5);
    for (int fd : slow)
        ::close(fd);
}

TEST_P(ServerBadInputTest, BodiesHeldAtOnceHaveAnOverallLimit) {
    Stop();
    // At most 100000 body bytes may be held at once across requests; the single body below is over
    // 200000 bytes.
    http.maxBufferedBytes = 100'000;
    Start();
    auto alice = NewUser("alice");
    // Sent without a declared length, so it is only seen while it arrives.
    HttpClientClass poster;
    std::string big = "ActionName=POST_FORUM&AccessID=" + alice->AccessID() + "&Title=t&Content=";
    big += std::string(200'000, 'c');
    MemoryStreamClass request, reply;
    Fill(request, big);
    poster.Post(Url(), "application/x-www-form-urlencoded", request, reply, nullptr);
    EXPECT_EQ(WordOf(Bytes(reply)), "服务器繁忙，请稍后再试");
    // Once it is gone, requests are served again.
    alice->PostTopic(0, "small", "fine");
}

TEST_P(ServerBadInputTest, UploadsBeyondTheCheckingPlacesAreToldTheServerIsBusy) {
    Stop();
    // With no upload places at all, every upload is told the server is busy.
    settings.parallelUploads = 0;
    Start();
    auto alice = NewUser("alice");
    const std::string lesson = std::to_string(alice->AddCatalog("a", "b"));
    EXPECT_EQ(WordOf(Upload(alice->AccessID(), "20", lesson, Compress("x"))),
              "服务器繁忙，请稍后再试");
    Stop();
    settings.parallelUploads = 1;
    Start();
    // With one place, the upload gets past the busy check and is refused for its content instead,
    // because "x" is not a valid file of that kind.
    EXPECT_EQ(WordOf(Upload(alice->AccessID(), "20", lesson, Compress("x"))),
              "复读信息文件格式错误");
}

TEST_P(ServerBadInputTest, BehindAProxyTheForwardedAddressIsThrottled) {
    Stop();
    // With these settings, the test expects the third failed log-in from one forwarded address to
    // be refused.
    settings.addressThrottle = {2, 1000, 8000, 60'000};
    http.trustForwardedFor = true;
    Start();
    NewUser("carol");
    // Sends one AUTHENTICATE with the given X-Forwarded-For value and returns the reply's word.
    // Connection: close makes the server end the connection, which ends the recv loop.
    auto post = [&](const std::string& forwarded, const std::string& name = "nobody") {
        const std::string body = "ActionName=AUTHENTICATE&username=" + name + "&passwd=x";
        const int fd = Connect(server->Port());
        const std::string request =
            "POST /Vorel/QuorinV7.php HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: " + forwarded +
            "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string reply;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            reply.append(buffer, static_cast<size_t>(n));
        ::close(fd);
        return WordOf(reply.substr(reply.find("\r\n\r\n") + 4));
    };
    // The proxy appends the address it saw; what the client claimed before it
    // is not trusted.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(post("10.0.0.1, 192.0.2.7"), "用户名或密码错误");
    EXPECT_EQ(post("10.0.0.9, 192.0.2.7"), "尝试次数过多，请稍后再试");
    // Another client of the proxy, and the proxy's own address, go on.
    EXPECT_EQ(post("192.0.2.8"), "用户名或密码错误");
    // A proxy may put the address it saw on a line of its own: the last
    // entry of all the lines counts, whatever lines the client sent first.
    EXPECT_EQ(post("10.0.0.1\r\nX-Forwarded-For: 192.0.2.7", "someone"),
              "尝试次数过多，请稍后再试");
    EXPECT_EQ(post("192.0.2.7\r\nX-Forwarded-For: 10.0.0.2, 192.0.2.9", "someone"),
              "用户名或密码错误");
    // A real log-in with Carol's password still succeeds after the throttling.
    Client()->Authenticate("carol", "pw");
}

// Every test in the suite runs once per store returned by BothStores, with each instance named by
// StoreName.
INSTANTIATE_TEST_SUITE_P(Stores, ServerBadInputTest, BothStores(), StoreName);
