// Password hashing against one hostile account and on a busy machine: every
// hashing request spends a budget of its account and its address, the pool
// serves addresses and accounts in turns, a padded login still waits on the
// pool, and logins succeed while other processes keep every core busy.
#include "RawHttp.h"
#include "ServerTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace vorel;
using namespace vorel::test;
using namespace std::chrono_literals;

namespace {

const std::string kTooMany = "尝试次数过多，请稍后再试";
const std::string kBusy = "服务器繁忙，请稍后再试";

std::string LoginBody(const std::string& name, const std::string& padding = {}) {
    return "ActionName=AUTHENTICATE&username=" + name + "&passwd=pw" +
           (padding.empty() ? "" : "&pad=" + padding);
}

std::string Login(const std::string& name, const std::string& padding = {}) {
    const std::string body = LoginBody(name, padding);
    return Head(kForm, body.size()) + body;
}

class ServerHashingTest : public ::testing::TestWithParam<StoreKind>, public ServerFixture {
protected:
    ServerHashingTest() : ServerFixture(GetParam()) {}

    void Restart(const std::function<void()>& change) {
        Stop();
        change();
        Start();
    }
    // Users user0.. with password "pw", sharing one hash.
    void AddUsers(int count) {
        const std::string hash = credentials.Hash("pw");
        for (int i = 0; i < count; ++i)
            store->CreateUser("user" + std::to_string(i), hash, false);
    }
    // The server's log lines, kept.
    std::vector<std::string> Logged() {
        std::lock_guard lock(logMutex_);
        return lines_;
    }
    void KeepLog() {
        http.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            lines_.push_back(line);
        };
    }

private:
    std::mutex logMutex_;
    std::vector<std::string> lines_;
};

// Processes that keep every processor busy at the ordinary priority for as
// long as the object lives (and never beyond a minute).
class BusyProcessors {
public:
    BusyProcessors() {
        const long count = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
        for (long i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::alarm(60);
                volatile uint64_t sink = 0;
                for (;;)
                    sink = sink * 31 + 7;
            }
            if (pid > 0)
                children_.push_back(pid);
        }
    }
    ~BusyProcessors() {
        for (const pid_t pid : children_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

    size_t Count() const { return children_.size(); }

private:
    std::vector<pid_t> children_;
};

} // namespace

TEST_P(ServerHashingTest, EveryHashingRequestSpendsItsBudgetSuccessesIncluded) {
    Restart([&] {
        settings.nameHashes = {.burst = 3, .perMinute = 3};
        settings.changeHashes = {.burst = 2, .perMinute = 2};
        settings.addressHashes = {.burst = 11, .perMinute = 11};
    });
    // A registration spends a hash of the name's budget and the address's.
    auto alice = NewUser("alice");
    // Successful logins of one account, then a look-alike of its name.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Raised([&] { Client()->Authenticate("alice", "pw"); }), "<nothing raised>") << i;
    EXPECT_EQ(Raised([&] { Client()->Authenticate("alice", "pw"); }), kTooMany);
    EXPECT_EQ(Raised([&] { Client()->Authenticate("ALICE", "pw"); }), kTooMany);
    // Password and question changes: a few per minute, successes included.
    EXPECT_EQ(Raised([&] { alice->SetPasswordQuestions("Home?", "Oslo", "", "", "", ""); }),
              "<nothing raised>");
    EXPECT_EQ(Raised([&] { alice->ChangePassword("pw", "pw2"); }), "<nothing raised>");
    EXPECT_EQ(Raised([&] { alice->SetPasswordQuestions("Home?", "Rome", "", "", "", ""); }),
              kTooMany);
    EXPECT_EQ(Raised([&] { alice->ChangePassword("pw2", "pw3"); }), kTooMany);
    // Other accounts of the same address have budgets of their own, until
    // the address's is spent: five hashes so far, six more.
    NewUser("bob");
    const std::vector<std::pair<std::string, std::string>> logins = {
        {"bob", "<nothing raised>"},    {"bob", "<nothing raised>"},
        {"nobody", "用户名或密码错误"}, {"nobody", "用户名或密码错误"},
        {"nobody", "用户名或密码错误"}, {"carol", kTooMany},
    };
    for (const auto& [name, word] : logins)
        EXPECT_EQ(Raised([&] { Client()->Authenticate(name, "pw"); }), word) << name;
    // A minute later each budget has come back.
    clock.Advance(60'000);
    EXPECT_EQ(Raised([&] { Client()->Authenticate("alice", "pw2"); }), "<nothing raised>");
    EXPECT_EQ(Raised([&] { alice->ChangePassword("pw2", "pw3"); }), "<nothing raised>");
}

TEST_P(ServerHashingTest, AVictimsLoginWaitsForACoupleOfHashesWhateverOneAccountSends) {
    Restart([&] {
        KeepLog();
        http.hashing.threads = 1;
        settings.nameHashes = {.burst = 1000, .perMinute = 1000};
    });
    AddUsers(2); // user0 floods, user1 is the victim
    std::vector<std::unique_ptr<Socket>> flood;
    {
        // Every hashing place taken: the pool's thread waits in its first hash.
        std::optional<Credentials::Slot> held1(credentials);
        std::optional<Credentials::Slot> held2(credentials);
        for (int i = 0; i < 30; ++i) {
            flood.push_back(std::make_unique<Socket>(server->Port(), "127.0.0.2"));
            ASSERT_TRUE(flood.back()->Send(Login("user0")));
            if (i == 0) {
                ASSERT_TRUE(Soon([&] { return credentials.Waiting() == 1; }));
            }
        }
        // One hashing, the account's places in the queue taken, the rest
        // told the server is busy.
        int busy = 0;
        for (auto& socket : flood)
            if (WordOfHttp(socket->Receive(300ms)) == kBusy)
                ++busy;
        EXPECT_EQ(busy, 30 - 1 - static_cast<int>(http.hashing.maxQueuedPerAccount));
        Socket victim(server->Port(), "127.0.0.3");
        ASSERT_TRUE(victim.Send(Login("user1")));
        // The victim waits in the queue behind the flood's places.
        ASSERT_TRUE(
            Soon([&] { return server->HashingQueued() == http.hashing.maxQueuedPerAccount + 1; }));
        held1.reset();
        held2.reset();
        EXPECT_EQ(WordOfHttp(victim.Receive(10s)), "");
    }
    // Logins in the order they were answered: the victim's comes after the
    // one hashing when it came and one more of the flood's.
    std::vector<std::string> answered;
    for (const auto& line : Logged())
        if (line.find(" AUTHENTICATE ") != std::string::npos)
            answered.push_back(line.find("127.0.0.3") != std::string::npos ? "victim" : "flood");
    const auto victim = std::find(answered.begin(), answered.end(), "victim");
    ASSERT_NE(victim, answered.end());
    EXPECT_LE(victim - answered.begin(), 2);
}

TEST_P(ServerHashingTest, APaddedLoginWaitsOnTheHashingPool) {
    Restart([&] { http.hashing.threads = 1; });
    AddUsers(2);
    std::optional<Credentials::Slot> held1(credentials);
    std::optional<Credentials::Slot> held2(credentials);
    Socket first(server->Port());
    ASSERT_TRUE(first.Send(Login("user0")));
    ASSERT_TRUE(Soon([&] { return credentials.Waiting() == 1; }));
    // A login padded beyond any password's need hashes all the same: it
    // waits its turn on the pool, not on an HTTP thread.
    Socket padded(server->Port(), "127.0.0.2");
    ASSERT_TRUE(padded.Send(Login("user1", std::string(70u << 10, 'x'))));
    EXPECT_TRUE(Soon([&] { return server->HashingQueued() == 1; }));
    EXPECT_EQ(credentials.Waiting(), 1);
    held1.reset();
    held2.reset();
    EXPECT_EQ(WordOfHttp(first.Receive(10s)), "");
    EXPECT_EQ(WordOfHttp(padded.Receive(10s)), "");
}

TEST_P(ServerHashingTest, AHundredLoginsSucceedWhileOtherProcessesKeepEveryCoreBusy) {
    AddUsers(100);
    const BusyProcessors busy;
    ASSERT_GT(busy.Count(), 0u);
    std::vector<std::string> results(100);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            NetClass client(zlib, Root());
            results[i] = Raised([&] { client.Authenticate("user" + std::to_string(i), "pw"); });
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(std::count(results.begin(), results.end(), "<nothing raised>"), 100);
}

TEST_P(ServerHashingTest, BehindAProxyEveryLearnerMayConnectFromTheProxysAddress) {
    Restart([&] {
        http.trustForwardedFor = true;
        http.maxPerAddress = 2;
    });
    // Five connections from the proxy, each for another learner.
    std::vector<std::unique_ptr<Socket>> open;
    for (int i = 0; i < 5; ++i) {
        open.push_back(std::make_unique<Socket>(server->Port()));
        const std::string body = "ActionName=CHECK_VERSION&ClientVersion=1";
        ASSERT_TRUE(open.back()->Send("POST /Vorel/QuorinV7.php HTTP/1.1\r\nHost: x\r\n"
                                      "X-Forwarded-For: 10.0.0." +
                                      std::to_string(i) + "\r\nContent-Type: " + kForm +
                                      "\r\nContent-Length: " + std::to_string(body.size()) +
                                      "\r\n\r\n" + body));
    }
    for (auto& socket : open)
        EXPECT_EQ(WordOfHttp(socket->Receive(3s)), "");
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerHashingTest, BothStores(), StoreName);
