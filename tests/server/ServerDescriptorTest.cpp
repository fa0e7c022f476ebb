// A server process started with few descriptors, flooded with connections:
// it fits its places to its limit, keeps descriptors for its store, answers
// logged-in learners (or tells them it is busy) and lives on.
#include "RawHttp.h"
#include "ServerProgram.h"
#include "ServerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vorel;
using namespace vorel::test;
using namespace std::chrono_literals;

namespace {

class ServerDescriptorTest : public ::testing::TestWithParam<StoreKind> {};

// vorel-server under a shell that lowers the limit of open files first; its
// log joins its output.
std::vector<std::string> LowLimitServer(int limit, const std::vector<std::string>& store) {
    std::vector<std::string> arguments = {"/bin/sh",
                                          "-c",
                                          "ulimit -n " + std::to_string(limit) +
                                              " && exec \"$0\" \"$@\" 2>&1",
                                          VOREL_SERVER_PROGRAM,
                                          "serve",
                                          "--listen",
                                          "127.0.0.1:0",
                                          "--max-per-address",
                                          "5000"};
    arguments.insert(arguments.end(), store.begin(), store.end());
    return arguments;
}

} // namespace

TEST_P(ServerDescriptorTest, AFloodAtALowDescriptorLimitNeverCostsALearnerHisSession) {
    TempDir dir;
    const std::vector<std::string> store =
        GetParam() == StoreKind::Sqlite
            ? std::vector<std::string>{"--data", (dir.Path() / "data").string()}
            : std::vector<std::string>{"--db", PgTestCluster::Shared().NewDatabase(),
                                       "--file-cache", (dir.Path() / "cache").string()};
    ServerProgram server(LowLimitServer(256, store));
    ASSERT_TRUE(server.Listening()) << server.Printed();
    // The limit it found and the places it made of it are in its log.
    EXPECT_NE(server.Printed().find("Open files allowed: 256; connections at most "),
              std::string::npos)
        << server.Printed();
    ZLibClass zlib;
    NetClass alice(zlib, server.Root());
    alice.RegisterUser("alice", "pw");
    const std::string bulletin = "AccessID=" + alice.AccessID() + "&ActionName=GET_LAST_BBS";

    // Far more connections than descriptors, holding on silently.
    std::vector<std::unique_ptr<Socket>> flood;
    for (int i = 0; i < 400; ++i)
        flood.push_back(std::make_unique<Socket>(server.Port()));
    int served = 0;
    for (int i = 0; i < 20; ++i) {
        Socket learner(server.Port());
        ASSERT_TRUE(learner.Send(Head(kForm, bulletin.size()) + bulletin));
        const std::string word = WordOfHttp(learner.Receive(5s));
        served += word.empty() ? 1 : 0;
        if (!word.empty()) {
            EXPECT_EQ(word, "服务器繁忙，请稍后再试") << i;
        }
    }
    EXPECT_GE(served, 15);
    flood.clear();
    EXPECT_TRUE(server.Running());
    // The session lives on, and so does the server.
    EXPECT_EQ(Raised([&] { (void)alice.CheckRights("1"); }), "<nothing raised>");
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerDescriptorTest, BothStores(), StoreName);
