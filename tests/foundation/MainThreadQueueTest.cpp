#include "foundation/MainThreadQueue.h"
#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorel {
namespace {

using namespace std::chrono_literals;

// Services the queue until done() holds; the bound only stops a broken queue
// from hanging the test run.
template <typename Done> bool ServeUntil(Done done) {
    for (int round = 0; round < 2000 && !done(); ++round)
        MainThreadQueue::CheckSynchronize(10ms);
    return done();
}

class MainThreadQueueTest : public testing::Test {
protected:
    void SetUp() override {
        MainThreadQueue::MarkMainThread();
        while (MainThreadQueue::CheckSynchronize()) {
        }
    }
    void TearDown() override { MainThreadQueue::SetWakeUp({}); }
};

TEST_F(MainThreadQueueTest, SynchronizeOnTheMainThreadRunsAtOnce) {
    bool ran = false;
    MainThreadQueue::Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(MainThreadQueue::CheckSynchronize());
}

TEST_F(MainThreadQueueTest, SynchronizeBlocksUntilTheMainThreadHasRunTheCall) {
    std::promise<void> queued;
    MainThreadQueue::SetWakeUp([&] { queued.set_value(); });
    std::atomic<bool> returned{false};
    bool ranOnMain = false;
    std::thread worker([&] {
        MainThreadQueue::Synchronize([&] { ranOnMain = MainThreadQueue::IsMainThread(); });
        returned = true;
    });
    queued.get_future().wait();
    EXPECT_FALSE(returned) << "the caller waits while the call is only queued";
    EXPECT_TRUE(ServeUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST_F(MainThreadQueueTest, AFailureOfTheCallReachesTheWaitingThread) {
    std::string message;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        try {
            MainThreadQueue::Synchronize([] { throw Exception("call failed"); });
        } catch (const Exception& e) {
            message = e.Message();
        }
        finished = true;
    });
    EXPECT_TRUE(ServeUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(message, "call failed");
}

TEST_F(MainThreadQueueTest, QueuedCallsRunInOrderOnCheckSynchronize) {
    std::vector<int> order;
    std::thread worker([&] {
        MainThreadQueue::Queue([&] { order.push_back(1); });
        MainThreadQueue::Queue([&] { order.push_back(2); });
    });
    worker.join();
    EXPECT_TRUE(MainThreadQueue::CheckSynchronize());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(MainThreadQueue::CheckSynchronize());
}

TEST_F(MainThreadQueueTest, AFailingQueuedCallRaisesOnTheMainThreadAndTheRestStaysQueued) {
    std::vector<int> order;
    MainThreadQueue::Queue([] { throw Exception("queued failure"); });
    MainThreadQueue::Queue([&] { order.push_back(2); });
    EXPECT_THROW(MainThreadQueue::CheckSynchronize(), Exception);
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(MainThreadQueue::CheckSynchronize());
    EXPECT_EQ(order, (std::vector<int>{2}));
}

TEST_F(MainThreadQueueTest, WaitingCheckSynchronizeWakesForACallFromAnotherThread) {
    std::atomic<bool> ran{false};
    std::thread worker([&] { MainThreadQueue::Synchronize([&] { ran = true; }); });
    EXPECT_TRUE(ServeUntil([&] { return ran.load(); }));
    worker.join();
}

TEST_F(MainThreadQueueTest, ManyThreadsAreServedOneCallAtATime) {
    int total = 0; // touched only on the main thread
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                MainThreadQueue::Synchronize([&] { ++total; });
            ++done;
        });
    }
    EXPECT_TRUE(ServeUntil([&] { return done.load() == 4; }));
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(total, 200);
}

} // namespace
} // namespace vorel
