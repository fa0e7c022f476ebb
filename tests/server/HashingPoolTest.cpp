// The hashing pool and its queue: turns between addresses and accounts,
// bounded places and waiting, and hashes at the process's own priority.
#include "server/HashingPool.h"
#include "server/FairQueue.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace vorel;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Items named "address/account/n", pushed in the order given; the order
// they come out in.
std::vector<std::string> Served(FairQueue<std::string>& queue,
                                const std::vector<std::string>& pushed) {
    // Splits on the first two slashes. For example, "a/x/1" gives slash 1, second 3, address "a"
    // and account "x", and the whole string is the item.
    for (const auto& item : pushed) {
        const size_t slash = item.find('/');
        const size_t second = item.find('/', slash + 1);
        EXPECT_TRUE(
            queue.Push(item.substr(0, slash), item.substr(slash + 1, second - slash - 1), item))
            << item;
    }
    std::vector<std::string> out;
    while (auto next = queue.Pop())
        out.push_back(*next);
    return out;
}

TEST(FairQueueTest, TurnsGoRoundTheAddressesThenTheirAccounts) {
    struct Case {
        const char* what;
        std::vector<std::string> pushed;
        std::vector<std::string> served;
    };
    // In the second case, b's single item arrives after a's four but is served second, because
    // turns alternate between addresses and b's first turn comes right after a's first.
    const std::vector<Case> cases = {
        {"one owner keeps its order", {"a/x/1", "a/x/2", "a/x/3"}, {"a/x/1", "a/x/2", "a/x/3"}},
        {"a late address comes second",
         {"a/x/1", "a/x/2", "a/x/3", "a/x/4", "b/y/1"},
         {"a/x/1", "b/y/1", "a/x/2", "a/x/3", "a/x/4"}},
        {"a late account of the same address comes second",
         {"a/x/1", "a/x/2", "a/x/3", "a/y/1"},
         {"a/x/1", "a/y/1", "a/x/2", "a/x/3"}},
        {"many accounts of one address share one address's turns",
         {"a/x/1", "a/y/1", "a/z/1", "a/w/1", "b/v/1", "b/v/2"},
         {"a/x/1", "b/v/1", "a/y/1", "b/v/2", "a/z/1", "a/w/1"}},
    };
    for (const auto& c : cases) {
        // Limits are whole, per address, per account; at 100 each, no push in these cases is
        // refused.
        FairQueue<std::string> queue({100, 100, 100});
        EXPECT_EQ(Served(queue, c.pushed), c.served) << c.what;
        EXPECT_TRUE(queue.Empty()) << c.what;
    }
}

TEST(FairQueueTest, EachAccountAddressAndTheWholeHoldBoundedPlaces) {
    // The queue holds five in all, three per address and two per account.
    FairQueue<int> queue({5, 3, 2});
    EXPECT_TRUE(queue.Push("a", "x", 1));
    EXPECT_TRUE(queue.Push("a", "x", 2));
    EXPECT_FALSE(queue.Push("a", "x", 3)); // the account's two places
    EXPECT_TRUE(queue.Push("a", "y", 4));
    EXPECT_FALSE(queue.Push("a", "z", 5)); // the address's three places
    EXPECT_TRUE(queue.Push("b", "x", 6));  // the same account name elsewhere
    EXPECT_TRUE(queue.Push("c", "v", 7));
    EXPECT_FALSE(queue.Push("d", "u", 8)); // the five places in all
    EXPECT_EQ(queue.Size(), 5u);
    EXPECT_EQ(queue.Pop(), 1);
    EXPECT_TRUE(queue.Push("a", "x", 9)); // a place given back is free again
    std::vector<int> rest;
    while (auto next = queue.Pop())
        rest.push_back(*next);
    // After 1 is popped, a has just had its turn, so b and c go first. Within a, accounts rotate:
    // y is next after x, so 4 comes before x's 2 and 9.
    EXPECT_EQ(rest, (std::vector<int>{6, 7, 4, 2, 9}));
}

// A pool of one thread whose first job waits for Release(); records the
// order in which jobs ran and whether they were in time.
class HeldPool {
public:
    // Waiting until nothing is queued means the only worker has taken "first" and is blocked in
    // it, so every later job queues behind it.
    explicit HeldPool(HashingPool::Settings settings) : pool(settings) {
        EXPECT_TRUE(pool.Submit(Job("first")));
        while (pool.Queued() != 0)
            std::this_thread::yield();
    }
    HashingPool::Job Job(std::string name) {
        // A job records its name and the in-time flag under the mutex; only "first" blocks until
        // Release.
        return [this, name](bool inTime) {
            std::unique_lock lock(mutex_);
            if (name == "first")
                changed_.wait(lock, [&] { return released_; });
            calls.emplace_back(name, inTime);
        };
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        // The waiter is notified after the lock is dropped, so it can take the lock at once.
        changed_.notify_all();
    }

    HashingPool pool;
    std::vector<std::pair<std::string, bool>> calls;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
};

} // namespace

TEST(HashingPoolTest, JobsRunInTheirOrderAndThoseWaitingTooLongAreToldSo) {
    // Jobs 1 to 3 wait 100 ms against a 50 ms bound and are told they are late. Job 4, submitted
    // after the worker is free, is in time. Stop drains the queue, and Submit afterwards is
    // refused.
    HeldPool held({.threads = 1, .maxQueued = 8, .maxWait = 50ms});
    for (const char* name : {"1", "2", "3"})
        ASSERT_TRUE(held.pool.Submit(held.Job(name)));
    std::this_thread::sleep_for(100ms); // beyond the longest wait
    held.Release();
    ASSERT_TRUE(held.pool.Submit(held.Job("4")));
    held.pool.Stop(Clock::now() + 5s);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"first", true}, {"1", false}, {"2", false}, {"3", false}, {"4", true}};
    EXPECT_EQ(held.calls, expected);
    EXPECT_FALSE(held.pool.Submit(held.Job("5")));
}

TEST(HashingPoolTest, AFloodingAccountDelaysAnotherAddressByOneJobAtMost) {
    HeldPool held({.threads = 1, .maxQueued = 64, .maxWait = 60s, .maxQueuedPerAccount = 64});
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(held.pool.Submit(held.Job("flood"), {"10.0.0.1", "mallory"}));
    ASSERT_TRUE(held.pool.Submit(held.Job("victim"), {"10.0.0.2", "alice"}));
    ASSERT_TRUE(held.pool.Submit(held.Job("neighbour"), {"10.0.0.1", "bob"}));
    held.Release();
    held.pool.Stop(Clock::now() + 5s);
    ASSERT_EQ(held.calls.size(), 23u);
    const auto at = [&](const std::string& name) {
        for (size_t i = 0; i < held.calls.size(); ++i)
            if (held.calls[i].first == name)
                return i;
        // A name that never ran returns the size, which fails the comparison.
        return held.calls.size();
    };
    // After the job running when they came, and one of the flood's.
    EXPECT_EQ(at("victim"), 2u);
    // Another account of the flooding address: one address turn later.
    EXPECT_EQ(at("neighbour"), 3u);
    EXPECT_FALSE(held.pool.Submit(held.Job("late")));
}

TEST(HashingPoolTest, AFloodIsToldBusyBeyondItsPlacesWhileOthersStillQueue) {
    // The account bound lets four flood jobs in. Bob's two then fill the address's six places, so
    // carol is refused, while another address is still accepted.
    HeldPool held({.threads = 1,
                   .maxQueued = 64,
                   .maxWait = 60s,
                   .maxQueuedPerAddress = 6,
                   .maxQueuedPerAccount = 4});
    int queued = 0;
    for (int i = 0; i < 20; ++i)
        queued += held.pool.Submit(held.Job("flood"), {"10.0.0.1", "mallory"}) ? 1 : 0;
    EXPECT_EQ(queued, 4);
    EXPECT_TRUE(held.pool.Submit(held.Job("bob"), {"10.0.0.1", "bob"}));
    EXPECT_TRUE(held.pool.Submit(held.Job("bob"), {"10.0.0.1", "bob"}));
    EXPECT_FALSE(held.pool.Submit(held.Job("carol"), {"10.0.0.1", "carol"}));
    EXPECT_TRUE(held.pool.Submit(held.Job("victim"), {"10.0.0.2", "alice"}));
    held.Release();
}

TEST(HashingPoolTest, HashesRunAtTheProcessOwnPriority) {
    const int processNice = ::getpriority(PRIO_PROCESS, 0);
    HashingPool pool({.threads = 2});
    for (int i = 0; i < 6; ++i) {
        std::promise<std::pair<int, int>> ran;
        auto result = ran.get_future();
        // The promise is captured by reference; result.get() waits for it before the loop moves
        // on, so ran outlives the job.
        ASSERT_TRUE(pool.Submit([&ran](bool) {
            // The policy and niceness are read inside the pool's worker thread.
            ran.set_value({::sched_getscheduler(0), ::getpriority(PRIO_PROCESS, 0)});
        }));
        // getpriority(PRIO_PROCESS, 0) reads the calling thread's niceness.
        EXPECT_EQ(result.get(), std::make_pair(SCHED_OTHER, processNice)) << "job " << i;
    }
}
