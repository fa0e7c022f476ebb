/*
 * Tests NetClass transfers end to end against a scripted loopback server. Downloads inflate the
 * reply into the destination, uploads send a multipart body, and both report phases and progress
 * to the recording windows. Further tests cover HTTP status and transport failures, stall and
 * connect time-outs, the status-action deadline, per-kind size limits, the busy indicator,
 * cancelling, and the learner-facing sentences that NetFailureText builds. A failed transfer
 * leaves the client usable for the next request.
 */
#include "NetTestSupport.h"
#include "foundation/TextCodec.h"
#include "net/BusyIndicator.h"
#include "net/EHttpClientException.h"
#include "net/HttpClientClass.h"
#include "net/HttpPhase.h"
#include "net/NetFailureText.h"
#include "net/NetStreamClass.h"
#include "net/ProgressTexts.h"
#include "support/ClosedPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <regex>

using namespace vorel;
using namespace vorel::test;

namespace {

class TransferTest : public ::testing::Test, public NetFixture {
protected:
    // Downloads file 5 of catalog kind "30" with the task name the window shows; "30" is the kind
    // the limits test below treats as fitting under Audio.
    void Download(MemoryStreamClass& file) {
        net.DownloadByID("下载", "30", "5", "../../db/", file);
    }
};

// Pseudo-random bytes from a fixed seed barely compress, so the compressed reply stays large and
// arrives in several reads; the same seed gives the same bytes each run.
std::string Noise(size_t size, unsigned seed = 1) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// True when the phase's code appears anywhere in the logged statuses.
bool Contains(const std::vector<uint32_t>& codes, HttpPhase phase) {
    return std::find(codes.begin(), codes.end(), static_cast<uint32_t>(phase)) != codes.end();
}

} // namespace

TEST_F(TransferTest, DownloadDecompressesFromTheDestinationsPosition) {
    const std::string content = Noise(100000) + std::string(50000, 'z');
    server.Script({LoopbackServer::Ok(Compressed(content))});
    MemoryStreamClass file;
    // The destination already holds "HEAD"; the inflated data is appended after it and the
    // position is rewound to 0.
    file.WriteText("HEAD");
    Download(file);
    EXPECT_EQ(file.GetPosition(), 0);
    EXPECT_EQ(Contents(file), "HEAD" + content);
    const ProgressLog& log = windows.log;
    EXPECT_EQ(log.tasks, std::vector<std::string>{"下载"});
    EXPECT_EQ(log.closed, 1);
    ASSERT_FALSE(log.downloads.empty());
    // Progress totals are the compressed length the reply announces, not the inflated size.
    const int64_t length = static_cast<int64_t>(Compressed(content).size());
    EXPECT_EQ(log.downloads.back().done, length);
    for (const auto& report : log.downloads)
        EXPECT_EQ(report.total, length);
    EXPECT_TRUE(log.uploads.empty());
    // The connection phases in the order they happen.
    const std::vector<uint32_t> expectedOrder = {
        uint32_t(HttpPhase::ConnectingToServer), uint32_t(HttpPhase::ConnectedToServer),
        uint32_t(HttpPhase::RequestSent),        uint32_t(HttpPhase::ResponseReceived),
        uint32_t(HttpPhase::HeadersAvailable),   uint32_t(HttpPhase::DataAvailable),
        uint32_t(HttpPhase::ReadComplete)};
    // Each search starts from the previous match, so the phases must occur in this order, with
    // other codes allowed between them.
    auto at = log.statuses.begin();
    for (const uint32_t code : expectedOrder) {
        at = std::find(at, log.statuses.end(), code);
        EXPECT_NE(at, log.statuses.end()) << std::hex << code;
    }
}

TEST_F(TransferTest, DownloadWithoutContentLengthReportsZeroTotal) {
    const std::string compressed = Compressed(Noise(200000));
    // The reply omits Content-Length and ends by closing the connection.
    server.Script({LoopbackServer::Ok(compressed, false), LoopbackServer::Ending::Close, 0, 16384});
    MemoryStreamClass file;
    Download(file);
    const auto& downloads = windows.log.downloads;
    ASSERT_GE(downloads.size(), 2u); // the slow reply arrives in several pieces
    int64_t previous = 0;
    // Every report has a total of 0, and done must grow with each report and end at the compressed
    // size.
    for (const auto& report : downloads) {
        EXPECT_EQ(report.total, 0);
        EXPECT_GT(report.done, previous);
        previous = report.done;
    }
    EXPECT_EQ(previous, static_cast<int64_t>(compressed.size()));
    // A zero total shows as 0.00K and gives 0 percent.
    EXPECT_TRUE(ProgressTexts::DownloadText(previous, 0).ends_with(Local("共 0.00K 字节")));
    EXPECT_EQ(ProgressTexts::Percent(previous, 0), 0);
}

// A nonzero status raises its word before anything is inflated, so the file stays empty and the
// window is still closed.
TEST_F(TransferTest, FailureReplyRaisesItsWordAndWritesNothing) {
    Answer("3 NoSuchLesson");
    MemoryStreamClass file;
    EXPECT_EQ(Raised([&] { Download(file); }), "NoSuchLesson");
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(windows.log.closed, 1);
}

// A bare status, an empty reply, a failure status without a word, a cut stream and plain text all
// fail in the decompressor with its message "error".
TEST_F(TransferTest, RepliesThatAreNoZlibStreamRaiseError) {
    const std::string compressed = Compressed("whole file");
    for (const std::string& reply :
         {std::string("0"), std::string(""), std::string("1"),
          compressed.substr(0, compressed.size() - 3), std::string("xyz")}) {
        Answer(reply);
        MemoryStreamClass file;
        EXPECT_EQ(Raised([&] { Download(file); }), "error") << reply;
    }
}

// Bytes after the end of the zlib stream, such as a trailing newline, are ignored.
TEST_F(TransferTest, TrailingLineFeedAfterTheStreamIsIgnored) {
    Answer(Compressed("data") + "\n");
    MemoryStreamClass file;
    net.DownloadNewClient("t", "1", "p", file);
    EXPECT_EQ(Contents(file), "data");
}

// A status of 300 or more raises the reason phrase (spaces kept), the code in parentheses and the
// quoted URL; a redirect is not followed.
TEST_F(TransferTest, StatusOf300OrMoreGivesStatusTextCodeAndUrl) {
    server.Script({"HTTP/1.1 404 Not Found Here\r\nContent-Length: 9\r\n\r\nnot found"});
    MemoryStreamClass file;
    EXPECT_EQ(Raised([&] { Download(file); }), "Not Found Here (404) - '" + Url() + "'");
    EXPECT_EQ(file.GetSize(), 0);
    server.Script(
        {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n"});
    EXPECT_EQ(Raised([&] { net.CheckRights("1"); }), "Found (302) - '" + Url() + "'");
}

TEST_F(TransferTest, TransportFailuresNameTheUrl) {
    const std::string reply = LoopbackServer::Ok(Compressed(Noise(5000)));
    // The three cases are a reply cut 1000 bytes short, a connection reset, and a reply that is
    // not HTTP.
    const std::vector<LoopbackServer::Reply> cases = {
        {reply, LoopbackServer::Ending::CutAfter, reply.size() - 1000},
        {reply, LoopbackServer::Ending::Reset},
        {"garbage that is not HTTP\r\n\r\n", LoopbackServer::Ending::Close},
    };
    for (const auto& broken : cases) {
        windows.log = {}; // each case must report its own failure
        server.Script(broken);
        MemoryStreamClass file;
        try {
            Download(file);
            ADD_FAILURE() << "no failure";
        } catch (const EHttpClientException& e) {
            // The message must end with the URL, hold some text before it, and contain no CR or
            // LF.
            EXPECT_TRUE(e.Message().ends_with(" - URL:" + Url())) << e.Message();
            EXPECT_GT(e.Message().size(), (" - URL:" + Url()).size());
            EXPECT_EQ(e.Message().find_first_of("\r\n"), std::string::npos);
        }
        EXPECT_TRUE(Contains(windows.log.statuses, HttpPhase::RequestError));
    }
    // The client recovers on a new connection.
    Answer("0 1");
    EXPECT_TRUE(net.CheckRights("1"));
}

TEST_F(TransferTest, ServerThatStopsSendingFailsInsteadOfHanging) {
    // With a 1-second stall time-out, a server that stops sending makes the call fail rather than
    // wait.
    net.HttpClient().SetStallTimeout(std::chrono::seconds(1));
    server.Script({LoopbackServer::Ok("0 1234567890"), LoopbackServer::Ending::Stall, 60});
    EXPECT_TRUE(Raised([&] { net.CheckRights("1"); }).ends_with(" - URL:" + Url()));
}

// A server that never takes the connection (its queue is full, so the
// handshake gets no answer) fails after the connect time-out, not after
// minutes.
TEST_F(TransferTest, UnansweredConnectionFailsAfterTheConnectTimeout) {
    // A listener with backlog 0 that never accepts, whose queue is filled by four non-blocking
    // connects, leaves the client's handshake unanswered.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address has port 0, so the system picks a free port and getsockname reads it back.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> fillers; // never accepted: they fill the queue
    for (int i = 0; i < 4; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    const std::string root = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    ZLibClass zlib2;
    NetClass unanswered(zlib2, root);
    // With a 1-second connect time-out, the 60-second bound only checks that the call does not
    // wait for the system's much longer default.
    unanswered.HttpClient().SetConnectTimeout(std::chrono::seconds(1));
    const auto start = std::chrono::steady_clock::now();
    const std::string message = Raised([&] { unanswered.CheckRights("1"); });
    EXPECT_TRUE(message.ends_with(" - URL:" + root + "Vorel/QuorinV7.php")) << message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    for (const int fd : fillers)
        ::close(fd);
    ::close(listener);
}

TEST_F(TransferTest, ConnectionRefusedNamesTheUrl) {
    ZLibClass zlib2;
    NetClass offline(zlib2, "http://127.0.0.1:1/");
    // The check passes when the message contains the URL.
    EXPECT_EQ(Raised([&] {
                  offline.CheckRights("1");
              }).find(" - URL:http://127.0.0.1:1/Vorel/QuorinV7.php") == std::string::npos,
              false);
}

TEST_F(TransferTest, UploadSendsTheMultipartBodyInPieces) {
    // Logs in as id 55 and uploads 80000 noise bytes into kind "20", file 9.
    LogIn("55");
    const std::string content = Noise(80000, 7);
    MemoryStreamClass source;
    source.WriteText(content);
    Answer("0");
    net.Upload("上传", "20", "9", "../../db/V1/", source);

    const std::string request = server.Requests().back();
    const std::string head = LoopbackServer::HeadOf(request);
    const std::string body = LoopbackServer::BodyOf(request);
    std::smatch match;
    // The boundary is read back from the header: 27 hyphens and 15 digits, as MakeBoundary builds
    // it.
    ASSERT_TRUE(std::regex_search(
        head, match,
        std::regex("Content-Type: multipart/form-data; boundary=(-{27}[0-9]{15})\r\n")));
    const std::string boundary = match[1];
    const std::string compressed = Compressed(content);
    const auto part = [&](const std::string& name, const std::string& data) {
        return "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"" +
               "\r\n\r\n" + data;
    };
    // The compressed file part comes first, named newfile, followed by the form fields in order.
    // The Path is sent as plain text, not URL-encoded, and the closing boundary ends the body.
    const std::string expected =
        "\r\n--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"newfile\"; filename=\"up_tmp.dat\"\r\n\r\n" +
        compressed + part("AccessID", "55") + part("ActionName", "UPLOAD2") +
        part("CatalogID", "20") + part("FileID", "9") + part("Path", "../../db/V1/") + "\r\n--" +
        boundary + "--\r\n";
    EXPECT_EQ(body, expected);
    // Content-Length equals the exact body size, and no Expect or chunked header is sent.
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(expected.size()) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(head.find("Expect"), std::string::npos);
    EXPECT_EQ(head.find("chunked"), std::string::npos);

    // One report per 32,768 bytes, the last one for the rest.
    const auto total = static_cast<int64_t>(expected.size());
    const auto& uploads = windows.log.uploads;
    // The count rounds up: for a total of 90000 bytes, (90000 + 32767) / 32768 = 3 reports, at
    // 32768, 65536 and 90000.
    ASSERT_EQ(uploads.size(), static_cast<size_t>((total + 32767) / 32768));
    for (size_t i = 0; i < uploads.size(); ++i) {
        EXPECT_EQ(uploads[i].done, std::min<int64_t>(int64_t(i + 1) * 32768, total));
        EXPECT_EQ(uploads[i].total, total);
    }
    EXPECT_EQ(windows.log.tasks.back(), "上传");
}

// The compressed "short" is far below one 32768-byte piece, so no upload report is made.
TEST_F(TransferTest, SmallUploadReportsNoUploadProgress) {
    MemoryStreamClass source;
    source.WriteText("short");
    source.SetPosition(3); // the whole source is sent whatever its position
    Answer("0");
    net.Upload("t", "10", "1", "../../db/", source);
    EXPECT_TRUE(windows.log.uploads.empty());
    EXPECT_NE(LastBody().find(Compressed("short")), std::string::npos);
}

// Only status 0 counts as success. A failure word is raised as it stands, a status without a word
// gives the prefix and the token, and "OK" without a number gives the prefix alone.
TEST_F(TransferTest, UploadRepliesThatAreNoSuccess) {
    MemoryStreamClass source;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1 Denied", "Denied"},
        {"1", Local("未知错误：") + "1"},
        {"OK", Local("未知错误：")},
    };
    for (const auto& [reply, message] : cases) {
        Answer(reply);
        EXPECT_EQ(Raised([&] { net.Upload("t", "10", "1", "p", source); }), message);
    }
    // Each of the three failed uploads opened and closed its own window.
    EXPECT_EQ(windows.log.closed, 3);
}

TEST_F(TransferTest, OversizedReplyOrDownloadFailsClearly) {
    // One limit of 10000 bytes covers both the reply size and the inflated size.
    net.SetTransferLimit(10000);
    // The reply announces 20002 bytes and is refused on that length.
    Answer("0 " + std::string(20000, '7'));
    EXPECT_EQ(Raised([&] { net.CheckRights("1"); }),
              "Reply larger than the limit of 10000 bytes - URL:" + Url());
    // Without Content-Length the limit is met while receiving.
    server.Script(
        {LoopbackServer::Ok(std::string(20000, '7'), false), LoopbackServer::Ending::Close});
    EXPECT_EQ(Raised([&] { net.CheckRights("1"); }),
              "Reply larger than the limit of 10000 bytes - URL:" + Url());
    // A small reply that inflates past the limit.
    Answer(Compressed(std::string(50000, 'a')));
    MemoryStreamClass file;
    EXPECT_EQ(Raised([&] { Download(file); }),
              "Downloaded file larger than the limit of 10000 bytes");
    EXPECT_LE(file.GetSize(), 10000);
}

// Each kind of transfer has its own limit: a catalog is small, a lesson's
// audio large; status replies are smallest of all.
TEST_F(TransferTest, EachKindOfTransferHasItsOwnLimit) {
    // With a 4000-byte file, only the kind-30 download fits (under Audio's 5000); kinds 20 and 10
    // and the new client each meet a smaller limit.
    LogIn("55");
    NetClass::TransferLimits limits;
    limits.StatusReply = 1000;
    limits.Catalog = 2000;
    limits.Audio = 5000;
    limits.Package = 3000;
    net.SetTransferLimits(limits);
    const std::string file(4000, 'a');
    struct Case {
        const char* name;
        std::function<void(MemoryStreamClass&)> download;
        bool fits;
    };
    const Case cases[] = {
        {"audio", [&](auto& f) { net.DownloadByID("t", "30", "5", "../../db/", f); }, true},
        {"repeat information",
         [&](auto& f) { net.DownloadByID("t", "20", "5", "../../db/V1/", f); }, false},
        {"catalog", [&](auto& f) { net.DownloadByID("t", "10", "1", "../../db/", f); }, false},
        {"program", [&](auto& f) { net.DownloadNewClient("t", "32", "../../db/ExeFile/", f); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer(Compressed(file));
        MemoryStreamClass destination;
        if (c.fits) {
            c.download(destination);
            EXPECT_EQ(destination.GetSize(), 4000);
        } else {
            EXPECT_TRUE(Raised([&] {
                            c.download(destination);
                        }).starts_with("Downloaded file larger than the limit of"));
        }
    }
    // Status replies have their own limit of 1000, so a 1502-byte reply is refused.
    Answer("0 " + std::string(1500, '7'));
    EXPECT_EQ(Raised([&] { net.CheckRights("1"); }),
              "Reply larger than the limit of 1000 bytes - URL:" + Url());

    // Program() limits are 16 MiB for status replies, 64 MiB for catalogs, 1 GiB for audio and 256
    // MiB for packages.
    const auto program = NetClass::TransferLimits::Program();
    EXPECT_EQ(program.StatusReply, 16 << 20);
    EXPECT_EQ(program.Catalog, 64 << 20);
    EXPECT_EQ(program.Audio, int64_t{1} << 30);
    EXPECT_EQ(program.Package, 256 << 20);
}

namespace {
// Counts BeginBusy and EndBusy calls so a test can check they pair up.
class CountingBusy : public BusyIndicator {
public:
    void BeginBusy() override { ++begun; }
    void EndBusy() noexcept override { ++ended; }
    int begun = 0, ended = 0;
};
} // namespace

// A status action shows the busy indicator for exactly its own duration, also
// when it fails.
TEST_F(TransferTest, StatusActionsShowTheBusyIndicatorWhileTheyRun) {
    CountingBusy busy;
    net.SetBusyIndicator(&busy);
    Answer("0 1");
    EXPECT_TRUE(net.CheckRights("1"));
    EXPECT_EQ(busy.begun, 1);
    EXPECT_EQ(busy.ended, 1);
    // A reply that is not HTTP fails the action, yet EndBusy is still called once.
    server.Script({"garbage that is not HTTP\r\n\r\n", LoopbackServer::Ending::Close});
    EXPECT_FALSE(Raised([&] { net.CheckRights("1"); }).empty());
    EXPECT_EQ(busy.begun, 2);
    EXPECT_EQ(busy.ended, 2);
    // busy is destroyed at the end of the test while net lives on in the fixture, so the pointer
    // is cleared.
    net.SetBusyIndicator(nullptr);
}

namespace {
// A body that announces more bytes than it holds.
class ShortBody : public MemoryStreamClass {
public:
    // Claims 10 bytes more than the stream holds, so the body runs out before the Content-Length
    // sent.
    int64_t GetSize() override { return MemoryStreamClass::GetSize() + 10; }
};
} // namespace

TEST_F(TransferTest, BodyEndingBeforeItsLengthFails) {
    ShortBody body;
    body.WriteText("abc");
    body.SetPosition(0);
    NetStreamClass reply;
    HttpClientClass client;
    // The client is used directly, with no progress window.
    EXPECT_EQ(Raised([&] { client.Post(Url(), "text/plain", body, reply, nullptr); }),
              "Invalid HTTP Request: Length is 0 - URL:" + Url());
}

// A server that sends one byte every half second never stalls; every status
// action still ends at its deadline instead of holding the window. Transfers
// have no deadline (large files take long) but can be cancelled.
TEST_F(TransferTest, TricklingServerHitsTheStatusActionsDeadline) {
    // The server sends one byte every 500 ms, below the 1-second stall time-out, so only the
    // 1.5-second deadline can end each action. The lower bound of 1400 ms leaves small timing
    // slack.
    net.SetStatusDeadline(std::chrono::milliseconds(1500));
    net.HttpClient().SetStallTimeout(std::chrono::seconds(1));
    const std::string reply = LoopbackServer::Ok("0 " + std::string(200, '7'));
    struct Case {
        const char* name;
        std::function<void()> action;
    };
    const Case cases[] = {
        {"CheckRights", [&] { net.CheckRights("1"); }},
        {"CheckVersion",
         [&] {
             std::string version = "31", label;
             net.CheckVersion(version, label);
         }},
        {"Authenticate", [&] { net.Authenticate("user", "pw"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Script({reply, LoopbackServer::Ending::Close, 0, 1, std::chrono::milliseconds(500)});
        const auto start = std::chrono::steady_clock::now();
        const std::string message = Raised(c.action);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(message.ends_with(" - URL:" + Url())) << message;
        EXPECT_GE(took, std::chrono::milliseconds(1400));
        EXPECT_LT(took, std::chrono::seconds(10));
    }
    // The default status deadline is 60 seconds.
    EXPECT_EQ(NetClass::kStatusDeadline, std::chrono::seconds(60));
    // The same client goes on.
    Answer("0 1");
    EXPECT_TRUE(net.CheckRights("1"));
}

// Cancelled from its window, a transfer ends at once, also while no byte
// moves, and keeps nothing: the destination holds what it held before.
TEST_F(TransferTest, CancelledTransferEndsAndKeepsThePreviousContents) {
    const std::string file = Compressed(Noise(4000));
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(file.size()) + "\r\n\r\n";
    struct Case {
        const char* name;
        LoopbackServer::Reply reply;
    };
    // One reply trickles 64 bytes every 100 ms; the other sends its head and 10 body bytes, then
    // goes silent.
    const Case cases[] = {
        {"trickling",
         {head + file, LoopbackServer::Ending::Close, 0, 64, std::chrono::milliseconds(100)}},
        {"silent after a piece", {head + file, LoopbackServer::Ending::Stall, head.size() + 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Script(c.reply);
        MemoryStreamClass destination;
        destination.WriteText("previous");
        windows.log.polls = 0;
        // Cancel is answered after more than 10 polls, so it comes through the transfer's polling
        // even while no bytes arrive.
        windows.log.cancel = [this] { return windows.log.polls > 10; };
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Raised([&] { Download(destination); }), Local("传输已取消"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        // Cleared before the next request so the cancel answer does not carry over.
        windows.log.cancel = nullptr;
        // A cancelled download leaves the destination as it was, with nothing partial appended.
        EXPECT_EQ(Contents(destination), "previous");
        EXPECT_EQ(windows.log.closed, int(windows.log.tasks.size()));
        EXPECT_FALSE(net.IsBusy());
        Answer("0 1");
        EXPECT_TRUE(net.CheckRights("1"));
    }
}

// The learner reads a Chinese sentence naming the server; the technical
// message underneath stays as the transfer layer words it.
TEST_F(TransferTest, FailuresCarryAChineseSentenceBesideTheTechnicalText) {
    // ClosedPort supplies a port with nothing listening, for the refused case.
    const ClosedPort closed;
    const std::string here = "127.0.0.1:" + std::to_string(server.Port());
    const std::string there = "127.0.0.1:" + std::to_string(closed.Port());
    struct Case {
        const char* name;
        std::string root;
        std::function<void()> prepare;
        std::string summary;
        std::string messageEnd;
    };
    // Each case pairs the sentence in Summary, which names host and port, with the end of the
    // technical Message, which keeps the URL or the status text.
    const Case cases[] = {
        {"refused", closed.Root(), [] {},
         Local("无法连接服务器 ") + there + Local("，请检查网络或稍后再试"),
         " - URL:" + closed.Root() + "Vorel/QuorinV7.php"},
        {"404", server.Root(),
         [&] { server.Script({"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}); },
         Local("服务器 ") + here + Local(" 上没有所请求的内容（404），请稍后再试"),
         "Not Found (404) - '" + Url() + "'"},
        {"500", server.Root(),
         [&] { server.Script({"HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n"}); },
         Local("服务器 ") + here + Local(" 出现故障（503），请稍后再试"),
         "Busy (503) - '" + Url() + "'"},
        {"stall", server.Root(),
         [&] {
             server.Script({LoopbackServer::Ok("0 1234567890"), LoopbackServer::Ending::Stall, 60});
         },
         Local("服务器 ") + here + Local(" 长时间没有响应，请检查网络或稍后再试"),
         " - URL:" + Url()},
        {"reset", server.Root(),
         [&] {
             server.Script({LoopbackServer::Ok("0 1"), LoopbackServer::Ending::Reset});
         },
         Local("与服务器 ") + here + Local(" 的通信中断，请检查网络或稍后再试"), " - URL:" + Url()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZLibClass zlib2;
        // A fresh client per case, each with a 1-second stall time-out so the stall case ends
        // quickly.
        NetClass client(zlib2, c.root);
        client.HttpClient().SetStallTimeout(std::chrono::seconds(1));
        c.prepare();
        try {
            client.CheckRights("1");
            ADD_FAILURE() << "no failure";
        } catch (const EHttpClientException& e) {
            EXPECT_EQ(e.Summary(), c.summary);
            EXPECT_TRUE(e.Message().ends_with(c.messageEnd)) << e.Message();
        }
    }
}

// ServerOf keeps the host and the port, filling in 80 or 443 from the scheme. It drops user info,
// path and query, keeps IPv6 brackets, and returns text that is not a URL unchanged.
TEST(NetFailureText, NamesTheServerByHostAndPort) {
    struct Case {
        const char* url;
        const char* server;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8123/Vorel/QuorinV7.php", "127.0.0.1:8123"},
        {"http://localhost/x", "localhost:80"},
        {"https://user:pw@example.org/a?b", "example.org:443"},
        {"http://[::1]:9000/", "[::1]:9000"},
        {"http://[::1]/", "[::1]:80"},
        {"not a url", "not a url"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetFailureText::ServerOf(c.url), c.server) << c.url;
    EXPECT_EQ(NetFailureText::Sentence(NetFailure::Resolve, "h:1"),
              Local("找不到服务器 h:1，请检查网络或服务器地址"));
    EXPECT_EQ(NetFailureText::Sentence(NetFailure::Status, "h:1", 403),
              Local("服务器 h:1 拒绝了请求（403），请稍后再试"));
}

// A plain Exception shows its message. An EHttpClientException shows its sentence when it has one,
// and otherwise its message.
TEST(NetFailureText, MessageBoxesShowTheSentenceOfAFailedRequestOnly) {
    EXPECT_EQ(NetFailureText::ForLearner(Exception("disk full")), "disk full");
    EXPECT_EQ(NetFailureText::ForLearner(EHttpClientException("technical - URL:u", "sentence")),
              "sentence");
    EXPECT_EQ(NetFailureText::ForLearner(EHttpClientException("Invalid HTTP Request")),
              "Invalid HTTP Request");
}
