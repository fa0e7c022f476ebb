/*
 * Load tests against the real server that ServerFixture starts, plus a direct test of bounded
 * hashing in Credentials. The login test runs 200 threads, each with its own NetClass, over 20
 * users. Each thread writes the outcome string from Raised into its own slot of a vector. The
 * vector is read only after every thread is joined. The audio test restarts the fixture with
 * larger limits before it uploads.
 */
#include "ServerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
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
        // i is captured by value, so each thread keeps its own index and user (i % 20). The
        // results vector and the fixture are taken by reference, which holds because all threads
        // are joined before either is used.
        threads.emplace_back([&, i] {
            NetClass client(zlib, Root());
            // Every fourth login uses a wrong password.
            const std::string password = i % 4 == 3 ? "bad" : "pw";
            results[static_cast<size_t>(i)] = Raised([&] {
                client.Authenticate("user" + std::to_string(i % 20), password);
                // A login that returns without an access number is made to raise, so it cannot
                // count as success.
                if (!client.IsLoggedIn())
                    throw Exception("no access number");
            });
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Beyond the waiting places a login is told the server is busy.
    const std::vector<std::string> refusals = {"尝试次数过多，请稍后再试",
                                               "服务器繁忙，请稍后再试"};
    int loggedIn = 0;
    for (int i = 0; i < kClients; ++i) {
        const std::string& result = results[static_cast<size_t>(i)];
        const bool refused = std::find(refusals.begin(), refusals.end(), result) != refusals.end();
        // Client 7, for example, logs in as user7 with "bad". It must get the wrong-credentials
        // word unless it is refused as busy first.
        if (i % 4 == 3) {
            EXPECT_TRUE(result == "用户名或密码错误" || refused) << result;
        } else {
            EXPECT_TRUE(result == "<nothing raised>" || refused) << result;
        }
        loggedIn += result == "<nothing raised>" ? 1 : 0;
    }
    EXPECT_GT(loggedIn, 0);
    // Memory-hard hashing never ran more often at once than allowed.
    EXPECT_LE(credentials.MostAtOnce(), 2);
    // The fixture builds credentials with 2 as the bound checked above; at least 1 proves hashing
    // ran at all.
    EXPECT_GE(credentials.MostAtOnce(), 1);
}

TEST(CredentialsTest, HashesBeyondTheWaitingPlacesAreRefusedAtOnce) {
    Credentials bounded(Credentials::Cost::Minimal, 1, 1);
    std::optional<Credentials::Slot> running;
    // Holding a Slot takes the only running place without hashing, so the waiter thread must
    // queue.
    running.emplace(bounded);
    std::thread waiter([&] { bounded.Hash("pw"); });
    // Without this spin, the throw below could run before the waiter is counted as queued.
    while (bounded.Waiting() == 0)
        std::this_thread::yield();
    // One running and one waiting: the next is turned away without waiting.
    EXPECT_THROW(bounded.Hash("pw"), Credentials::Busy);
    running.reset();
    waiter.join();
    EXPECT_EQ(bounded.Waiting(), 0);
    EXPECT_FALSE(bounded.Hash("pw").empty());
    // Stays 1 because the held Slot and the waiter's hash never overlapped.
    EXPECT_EQ(bounded.MostAtOnce(), 1);
}

TEST_F(ServerLoadTest, LargeLessonAudioGoesUpAndComesDownWhole) {
    Stop();
    // 64 MiB is above the 24 MiB body; the settings are read only by Start, hence the stop.
    settings.maxAudioBytes = 64u << 20;
    http.maxBodyBytes = 64u << 20;
    Start();
    std::ifstream in(std::string(VOREL_AUDIO_FIXTURES) + "/cbr44-stereo.mp3", std::ios::binary);
    const std::string piece((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Whole MP3 files back to back are still one playable MP3 stream.
    std::string audio;
    while (audio.size() < (24u << 20))
        audio += piece;
    auto alice = NewUser("alice");
    const int32_t lesson = alice->AddCatalog("big.info", "big.mp3");
    MemoryStreamClass source;
    Fill(source, audio);
    alice->Upload("t", "30", std::to_string(lesson), "../../db/", source);
    auto bob = NewUser("bob");
    MemoryStreamClass destination;
    bob->DownloadByID("t", "30", std::to_string(lesson), "../../db/", destination);
    EXPECT_EQ(destination.GetSize(), static_cast<int64_t>(audio.size()));
    EXPECT_TRUE(Bytes(destination) == audio);
}
