#include "ServerTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vorel;
using namespace vorel::test;

namespace {

class ServerLoadTest : public ::testing::Test, public ServerFixture {};

} // namespace

TEST_F(ServerLoadTest, TwoHundredConcurrentLoginsAllGetTheirAnswer) {
    for (int i = 0; i < 20; ++i)
        NewUser("user" + std::to_string(i));
    constexpr int kClients = 200;
    std::vector<std::string> results(kClients);
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            NetClass client(zlib, Root());
            // Every fourth login uses a wrong password.
            const std::string password = i % 4 == 3 ? "bad" : "pw";
            results[static_cast<size_t>(i)] = Raised([&] {
                client.Authenticate("user" + std::to_string(i % 20), password);
                if (!client.IsLoggedIn())
                    throw Exception("no access number");
            });
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < kClients; ++i) {
        const std::string& result = results[static_cast<size_t>(i)];
        if (i % 4 == 3)
            EXPECT_TRUE(result == "用户名或密码错误" || result == "尝试次数过多，请稍后再试")
                << result;
        else
            EXPECT_TRUE(result == "<nothing raised>" || result == "尝试次数过多，请稍后再试")
                << result;
    }
    // Memory-hard hashing never ran more often at once than allowed.
    EXPECT_LE(credentials.MostAtOnce(), 2);
    EXPECT_GE(credentials.MostAtOnce(), 1);
}
