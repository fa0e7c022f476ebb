// Clients that send or take their bytes slowly on purpose: a burst buys no
// time for a trickle after it, and a reply must be taken at a least rate,
// so that such connections make room for others.
#include "RawHttp.h"
#include "ServerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace vorel;
using namespace vorel::test;
using namespace std::chrono_literals;

namespace {

class ServerSlowClientTest : public ::testing::Test, public ServerFixture {
protected:
    void Restart(const std::function<void(HttpServer::Settings&)>& change) {
        Stop();
        change(http);
        Start();
    }
};

} // namespace

TEST_F(ServerSlowClientTest, ABodySentInABurstAndThenTrickledIsCut) {
    Restart([](HttpServer::Settings& s) {
        s.bodyGrace = 1s;
        s.minBodyRate = 1000;
    });
    // 200 kB at once would cover 200 s at the least rate on average.
    Socket socket(server->Port());
    ASSERT_TRUE(socket.Send(Head(kForm, 400'000) + std::string(200'000, 'a')));
    bool cut = false;
    for (auto begin = Clock::now(); !cut && Clock::now() - begin < 5s;) {
        socket.Send("a");
        cut = !socket.ReadSome(4096);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(cut || socket.ClosedWithin(0ms));
    // A body that keeps its rate after the burst is read whole.
    Socket steady(server->Port());
    const std::string body =
        "ActionName=CHECK_VERSION&ClientVersion=1&pad=" + std::string(9000, 'p');
    ASSERT_TRUE(steady.Send(Head(kForm, body.size()) + body.substr(0, 4000)));
    for (size_t at = 4000; at < body.size(); at += 600) {
        std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(steady.Send(body.substr(at, 600)));
    }
    EXPECT_EQ(WordOfHttp(steady.Receive(5s)), "");
}

TEST_F(ServerSlowClientTest, ClientsTakingTheirRepliesSlowlyAreCutAndOthersGetIn) {
    Restart([](HttpServer::Settings& s) {
        s.maxConnections = 4;
        s.replyGrace = 1s;
        s.minReplyRate = 64u << 10;
    });
    const int64_t release = store->AddRelease(2, "0.0.2", Pattern(8u << 20, 'r'));
    const std::string body = "ActionName=DOWNLOAD_NEW_CLIENT&FileID=" + std::to_string(release);
    // Every place taken by downloads read 4 KiB at a time, twice a second.
    std::vector<std::unique_ptr<Socket>> readers;
    for (int i = 0; i < 4; ++i) {
        readers.push_back(std::make_unique<Socket>(server->Port(), nullptr, 4096));
        ASSERT_TRUE(readers.back()->Send(Head(kForm, body.size()) + body));
    }
    std::this_thread::sleep_for(300ms);
    bool served = false;
    int busy = 0;
    for (auto begin = Clock::now(); !served && Clock::now() - begin < 8s;) {
        for (auto& reader : readers)
            reader->ReadSome(4096);
        Socket client(server->Port());
        ASSERT_TRUE(client.Send(CheckVersionRequest()));
        const std::string word = WordOfHttp(client.Receive(2s));
        served = word.empty();
        if (!served) {
            EXPECT_EQ(word, "服务器繁忙，请稍后再试");
            ++busy;
        }
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_TRUE(served) << "still shut out after " << busy << " tries";
    EXPECT_GT(busy, 0) << "the readers never held the places";
    for (auto& reader : readers)
        EXPECT_TRUE(reader->ClosedWithin(1s));
    // A client that takes its download at speed gets it whole.
    Socket fast(server->Port());
    ASSERT_TRUE(fast.Send(Head(kForm, body.size()) + body));
    const std::string reply = fast.Receive(20s);
    EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), Pattern(8u << 20, 'r'));
}
