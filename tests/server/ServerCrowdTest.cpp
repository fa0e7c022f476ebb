// The server under crowds and hostile clients: request bodies by kind and
// size, bodies held on disk, login storms on the hashing pool, trickling
// connections, a full server and a stop with requests in progress.
#include "RawHttp.h"
#include "ServerProgram.h"
#include "ServerTestSupport.h"
#include "net/MultipartBodyClass.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <future>
#include <optional>
#include <regex>
#include <thread>

using namespace vorel;
using namespace vorel::test;
using namespace std::chrono_literals;

namespace {

class ServerCrowdTest : public ::testing::Test, public ServerFixture {
protected:
    void Restart(const std::function<void(HttpServer::Settings&)>& change) {
        Stop();
        change(http);
        Start();
    }
    // Users user0.. with password "pw", sharing one hash.
    void AddUsers(int count) {
        const std::string hash = credentials.Hash("pw");
        for (int i = 0; i < count; ++i)
            store->CreateUser("user" + std::to_string(i), hash, false);
    }
};

} // namespace

TEST_F(ServerCrowdTest, TheLibraryHasNothingToSayAtStart) {
    std::vector<std::string> lines;
    std::mutex mutex;
    Restart([&](HttpServer::Settings& s) {
        s.log = [&](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    });
    std::lock_guard lock(mutex);
    for (const auto& line : lines)
        EXPECT_EQ(line.find("libmicrohttpd"), std::string::npos) << line;
}

TEST_F(ServerCrowdTest, BodiesAreRefusedByTheirDeclaredLengthBeforeTheyAreRead) {
    struct Case {
        std::string type;
        size_t declared;
    };
    // Forms are small by nature; uploads may be as large as the upload limit.
    const Case cases[] = {
        {kForm, http.maxFormBytes + 1},
        {kForm, 200u << 20},
        {"multipart/form-data; boundary=b", http.maxBodyBytes + 1},
    };
    for (const auto& c : cases) {
        Socket socket(server->Port());
        ASSERT_TRUE(socket.Connected());
        ASSERT_TRUE(socket.Send(Head(c.type, c.declared)));
        // Not a byte of the body is sent: the answer comes anyway.
        EXPECT_EQ(WordOfHttp(socket.Receive(5s)), "请求太大") << c.type << " " << c.declared;
    }
    // A form of the largest allowed forum text still goes through.
    auto alice = NewUser("alice");
    alice->PostTopic(0, "long", std::string(settings.maxTextBytes, '%'));
}

TEST_F(ServerCrowdTest, AChunkedBodyIsNotReadBeyondItsLimit) {
    Socket socket(server->Port());
    ASSERT_TRUE(socket.Connected());
    ASSERT_TRUE(socket.Send("POST /Vorel/QuorinV7.php HTTP/1.1\r\nHost: x\r\nContent-Type: " +
                            kForm + "\r\nTransfer-Encoding: chunked\r\n\r\n"));
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
    // Far more than the form limit and the socket buffers together.
    size_t sent = 0;
    while (sent < (64u << 20) && socket.Send(chunk))
        sent += 0x10000;
    EXPECT_LT(sent, 64u << 20);
    EXPECT_TRUE(socket.ClosedWithin(5s));
}

TEST_F(ServerCrowdTest, LargeBodiesWaitOnDiskNotInMemory) {
    const auto spool = dir.Path() / "spool";
    std::filesystem::create_directories(spool);
    Restart([&](HttpServer::Settings& s) {
        s.maxBufferedBytes = 1u << 20;
        s.spillAboveBytes = 64u << 10;
        s.spoolDirectory = spool;
    });
    auto alice = NewUser("alice");
    const std::string lesson = std::to_string(alice->AddCatalog("a.info", "a.mp3"));
    MultipartBodyClass multipart(
        MultipartBodyClass::MakeBoundary(std::chrono::system_clock::now()));
    multipart.AddPart("form-data; name=\"newfile\"; filename=\"up_tmp.dat\"",
                      Compress(std::string(3u << 20, 'x')) + std::string(3u << 20, 'y'));
    multipart.AddPart("form-data; name=\"AccessID\"", alice->AccessID());
    multipart.AddPart("form-data; name=\"ActionName\"", "UPLOAD2");
    multipart.AddPart("form-data; name=\"CatalogID\"", "30");
    multipart.AddPart("form-data; name=\"FileID\"", lesson);
    multipart.AddPart("form-data; name=\"Path\"", "../../db/");
    multipart.Finish();
    const std::string body = Bytes(multipart.Body());
    // Three uploads of 3 MB each, unfinished at once, against 1 MB of memory.
    std::vector<std::unique_ptr<Socket>> uploads;
    for (int i = 0; i < 3; ++i) {
        uploads.push_back(std::make_unique<Socket>(server->Port()));
        ASSERT_TRUE(uploads.back()->Send(Head(multipart.ContentType(), body.size()) +
                                         body.substr(0, body.size() - 1000)));
    }
    EXPECT_LE(server->BufferedBytes(), 3 * (64u << 10));
    for (auto& upload : uploads) {
        ASSERT_TRUE(upload->Send(body.substr(body.size() - 1000)));
        // Read from disk and checked as any upload: the audio is not playable.
        EXPECT_EQ(WordOfHttp(upload->Receive(10s)), "音频文件无法播放");
    }
    uploads.clear();
    for (int spin = 0; spin < 200 && server->BufferedBytes() != 0; ++spin)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(server->BufferedBytes(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(spool));
}

TEST_F(ServerCrowdTest, AHundredSimultaneousLoginsAllSucceed) {
    AddUsers(100);
    std::vector<std::string> results(100);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            NetClass client(zlib, Root());
            results[i] = Raised([&] { client.Authenticate("user" + std::to_string(i), "pw"); });
        });
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, "<nothing raised>");
    EXPECT_LE(credentials.MostAtOnce(), 2);
}

TEST_F(ServerCrowdTest, HashingWaitsInABoundedQueueWhileOtherRequestsGoOn) {
    Restart([](HttpServer::Settings& s) {
        s.threads = 2;
        s.hashing.threads = 1;
        s.hashing.maxQueued = 2;
    });
    AddUsers(6);
    std::vector<std::string> results(6);
    std::vector<std::thread> threads;
    {
        // Every hashing place taken: logins wait.
        std::optional<Credentials::Slot> held1(credentials);
        std::optional<Credentials::Slot> held2(credentials);
        const auto login = [&](size_t i) {
            threads.emplace_back([&, i] {
                NetClass client(zlib, Root());
                results[i] = Raised([&] { client.Authenticate("user" + std::to_string(i), "pw"); });
            });
        };
        // The first waits inside its hash, the others after it.
        login(0);
        while (credentials.Waiting() == 0)
            std::this_thread::sleep_for(1ms);
        for (size_t i = 1; i < results.size(); ++i)
            login(i);
        // One hashing, two queued, three told at once that the server is busy.
        for (int spin = 0; spin < 1000 &&
                           std::count(results.begin(), results.end(), "服务器繁忙，请稍后再试") < 3;
             ++spin)
            std::this_thread::sleep_for(5ms);
        // Unrelated requests are answered while the logins wait.
        for (int i = 0; i < 4; ++i) {
            Socket socket(server->Port());
            ASSERT_TRUE(socket.Send(CheckVersionRequest()));
            EXPECT_EQ(WordOfHttp(socket.Receive(3s)), "");
        }
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::count(results.begin(), results.end(), "服务器繁忙，请稍后再试"), 3);
    EXPECT_EQ(std::count(results.begin(), results.end(), "<nothing raised>"), 3);
}

TEST_F(ServerCrowdTest, TricklingClientsAreCutAndOthersServedMeanwhile) {
    Restart([](HttpServer::Settings& s) {
        s.maxConnections = 20;
        s.headerTime = 1s;
        s.bodyGrace = 1s;
        s.minBodyRate = 1000;
    });
    // Every place taken by clients sending a byte every 100 ms: half in
    // their headers, half in their bodies.
    const std::string head = Head(kForm, 1000);
    std::vector<std::unique_ptr<Socket>> trickles;
    for (int i = 0; i < 20; ++i) {
        trickles.push_back(std::make_unique<Socket>(server->Port()));
        ASSERT_TRUE(trickles.back()->Send(i % 2 ? head : head.substr(0, 1)));
    }
    // Meanwhile a normal client is either served or told the server is
    // busy, never left waiting; it is served once the trickles are cut.
    int served = 0;
    const auto begin = Clock::now();
    for (size_t step = 1; Clock::now() - begin < 3s; ++step) {
        for (size_t i = 0; i < trickles.size(); ++i)
            trickles[i]->Send(i % 2 ? "x" : head.substr(step, 1));
        if (step % 3 == 0) {
            Socket client(server->Port());
            ASSERT_TRUE(client.Send(CheckVersionRequest()));
            const std::string word = WordOfHttp(client.Receive(2s));
            served += word.empty() ? 1 : 0;
            if (!word.empty()) {
                EXPECT_EQ(word, "服务器繁忙，请稍后再试");
            }
        }
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GT(served, 0);
    for (auto& trickle : trickles)
        EXPECT_TRUE(trickle->ClosedWithin(1s));
}

TEST_F(ServerCrowdTest, WhenFullTheLongestIdleConnectionOfTheBusiestAddressMakesRoom) {
    Restart([](HttpServer::Settings& s) {
        s.maxConnections = 5;
        s.headerTime = 20s;
    });
    // Three idle connections from one address, two from another.
    std::vector<std::unique_ptr<Socket>> idle;
    for (const char* from : {"127.0.0.3", "127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.3"}) {
        idle.push_back(std::make_unique<Socket>(server->Port(), from));
        ASSERT_TRUE(idle.back()->Connected());
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(300ms);
    {
        Socket client(server->Port());
        ASSERT_TRUE(client.Send(CheckVersionRequest()));
        EXPECT_EQ(WordOfHttp(client.Receive(3s)), "");
    }
    EXPECT_TRUE(idle[1]->ClosedWithin(1s));
    std::this_thread::sleep_for(100ms); // the client's connection is gone too
    for (size_t i : {0u, 2u, 3u, 4u})
        EXPECT_FALSE(idle[i]->ClosedWithin(0ms)) << i;
    // With every place busy receiving a request, a newcomer is told so.
    idle[1] = std::make_unique<Socket>(server->Port(), "127.0.0.4");
    std::this_thread::sleep_for(50ms);
    for (auto& socket : idle)
        socket->Send(Head(kForm, 1000).substr(0, 10));
    std::this_thread::sleep_for(600ms);
    Socket late(server->Port());
    ASSERT_TRUE(late.Send(CheckVersionRequest()));
    EXPECT_EQ(WordOfHttp(late.Receive(3s)), "服务器繁忙，请稍后再试");
}

TEST(ServerStopTest, SigtermAnswersRequestsInProgressAndClosesIdleConnectionsAtOnce) {
    TempDir dir;
    const std::string data = (dir.Path() / "data").string();
    ServerProgram program(
        {VOREL_SERVER_PROGRAM, "serve", "--data", data, "--listen", "127.0.0.1:0"});
    ASSERT_TRUE(program.Listening()) << program.Printed();
    const auto port = program.Port();

    ZLibClass zlib;
    NetClass alice(zlib, "http://127.0.0.1:" + std::to_string(port) + "/");
    alice.RegisterUser("alice", "pw");
    // Idle keep-alive connections, each after one request.
    std::vector<std::unique_ptr<Socket>> idle;
    for (int i = 0; i < 50; ++i) {
        idle.push_back(std::make_unique<Socket>(port));
        ASSERT_TRUE(idle.back()->Send(CheckVersionRequest()));
        ASSERT_EQ(WordOfHttp(idle.back()->Receive(3s)), "");
    }
    // A post whose body is half sent when the stop comes.
    const std::string post =
        "ActionName=POST_FORUM&AccessID=" + alice.AccessID() + "&Title=last&Content=words";
    Socket busy(port);
    ASSERT_TRUE(busy.Send(Head(kForm, post.size()) + post.substr(0, 20)));
    std::this_thread::sleep_for(100ms);
    program.Signal(SIGTERM);
    for (auto& socket : idle)
        EXPECT_TRUE(socket->ClosedWithin(2s));
    EXPECT_FALSE(Socket(port).Connected());
    ASSERT_TRUE(busy.Send(post.substr(20)));
    const std::string reply = busy.Receive(5s);
    EXPECT_EQ(WordOfHttp(reply), "");
    EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
    const int status = program.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    SqliteStore store(data);
    EXPECT_EQ(store.ListTopics(0, 10).size(), 1u);
}

// Stopping while new connections keep arriving: every worker lets go of the
// listening socket without racing the stop (the process must not abort).
TEST_F(ServerCrowdTest, StoppingWhileConnectionsArriveNeverAbortsTheServer) {
    for (int round = 0; round < 20; ++round) {
        Restart([](HttpServer::Settings&) {});
        const uint16_t port = server->Port();
        std::atomic<bool> over{false};
        std::vector<std::thread> clients;
        for (int c = 0; c < 4; ++c)
            clients.emplace_back([&] {
                while (!over) {
                    Socket socket(port);
                    if (socket.Connected())
                        socket.Send(CheckVersionRequest());
                }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(2 + round % 5));
        server->Stop();
        // Stopped means no longer listening, whatever was arriving.
        EXPECT_FALSE(Socket(port).Connected()) << "round " << round;
        over = true;
        for (auto& client : clients)
            client.join();
    }
}
