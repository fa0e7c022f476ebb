/*
 * Tests a queue that runs calls on the thread marked as main. Synchronize runs its call at once on
 * that thread and otherwise blocks the caller until the main thread services the queue. Queue
 * posts a call without waiting, and the main thread runs posted calls through CheckSynchronize or
 * Drain. A failure in a call is carried back to the waiting thread, or raised or handed over on
 * the main thread. The fixture marks the test thread as main before each test and clears the
 * wake-up callback after it, so no callback outlives the objects it captures.
 */
#include "foundation/MainThreadQueue.h"
#include "foundation/Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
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
    // At most 500 rounds, each waiting up to 10ms for a call, so a stuck queue costs about five
    // seconds before the final done() answers false.
    for (int round = 0; round < 500 && !done(); ++round)
        MainThreadQueue::CheckSynchronize(10ms);
    return done();
}

// Serves the queue until done() holds, then joins the workers. A queue that
// never releases a worker would keep join() waiting until the test run's
// time-out; the run ends here instead, with the reason.
template <typename Done> void ServeAndJoin(Done done, std::vector<std::thread>& workers) {
    // If a worker were still blocked, join() would never return, and destroying a joinable
    // std::thread would terminate the run. _Exit leaves at once without running either. stdout is
    // flushed first because _Exit does not flush stdio buffers, and the failure text would be lost
    // otherwise.
    if (!ServeUntil(done)) {
        ADD_FAILURE() << "a worker is still waiting in Synchronize";
        std::fflush(stdout);
        std::_Exit(1);
    }
    for (auto& worker : workers)
        worker.join();
}

// Moving the worker into the vector leaves the caller's std::thread empty, so its destructor at
// the end of the test has nothing left to join.
template <typename Done> void ServeAndJoin(Done done, std::thread& worker) {
    std::vector<std::thread> workers;
    workers.push_back(std::move(worker));
    ServeAndJoin(done, workers);
}

class MainThreadQueueTest : public testing::Test {
protected:
    void SetUp() override {
        // Runs CheckSynchronize until it reports that nothing ran, so calls still queued from an
        // earlier test do not run inside this one.
        MainThreadQueue::MarkMainThread();
        while (MainThreadQueue::CheckSynchronize()) {
        }
    }
    // The wake-up in the blocking test captures a local promise; replacing it with an empty
    // function keeps a later queued call from reaching that dead promise.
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
    // The wake-up fires once the worker's call is in the queue, so the check below runs while the
    // call is certainly queued but not yet served.
    MainThreadQueue::SetWakeUp([&] { queued.set_value(); });
    std::atomic<bool> returned{false};
    bool ranOnMain = false;
    std::thread worker([&] {
        MainThreadQueue::Synchronize([&] { ranOnMain = MainThreadQueue::IsMainThread(); });
        returned = true;
    });
    queued.get_future().wait();
    EXPECT_FALSE(returned) << "the caller waits while the call is only queued";
    ServeAndJoin([&] { return returned.load(); }, worker);
    EXPECT_TRUE(ranOnMain);
}

TEST_F(MainThreadQueueTest, AFailureOfTheCallReachesTheWaitingThread) {
    std::string message;
    std::atomic<bool> finished{false};
    // The Exception is thrown on the main thread inside CheckSynchronize and must come out of
    // Synchronize on the worker, with its message intact.
    std::thread worker([&] {
        try {
            MainThreadQueue::Synchronize([] { throw Exception("call failed"); });
        } catch (const Exception& e) {
            message = e.Message();
        }
        finished = true;
    });
    ServeAndJoin([&] { return finished.load(); }, worker);
    EXPECT_EQ(message, "call failed");
}

TEST_F(MainThreadQueueTest, QueuedCallsRunInOrderOnCheckSynchronize) {
    std::vector<int> order;
    std::thread worker([&] {
        MainThreadQueue::Queue([&] { order.push_back(1); });
        MainThreadQueue::Queue([&] { order.push_back(2); });
    });
    // The worker is joined before any servicing, which only works because Queue returns without
    // waiting. One CheckSynchronize then runs both calls in posting order and reports true; the
    // second check finds nothing.
    worker.join();
    EXPECT_TRUE(MainThreadQueue::CheckSynchronize());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(MainThreadQueue::CheckSynchronize());
}

TEST_F(MainThreadQueueTest, AFailingQueuedCallRaisesOnTheMainThreadAndTheRestStaysQueued) {
    std::vector<int> order;
    MainThreadQueue::Queue([] { throw Exception("queued failure"); });
    MainThreadQueue::Queue([&] { order.push_back(2); });
    // The first call's failure leaves CheckSynchronize before the second call runs. That call
    // stays queued, and the next check runs it.
    EXPECT_THROW(MainThreadQueue::CheckSynchronize(), Exception);
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(MainThreadQueue::CheckSynchronize());
    EXPECT_EQ(order, (std::vector<int>{2}));
}

TEST_F(MainThreadQueueTest, WaitingCheckSynchronizeWakesForACallFromAnotherThread) {
    std::atomic<bool> ran{false};
    std::thread worker([&] { MainThreadQueue::Synchronize([&] { ran = true; }); });
    ServeAndJoin([&] { return ran.load(); }, worker);
}

TEST_F(MainThreadQueueTest, ManyThreadsAreServedOneCallAtATime) {
    // A plain int is enough only because every one of the 4 × 50 = 200 calls runs on the main
    // thread, one after another.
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
    ServeAndJoin([&] { return done.load() == 4; }, workers);
    EXPECT_EQ(total, 200);
}

TEST_F(MainThreadQueueTest, DrainRunsEveryQueuedCallAndHandsOverTheFailures) {
    std::vector<int> order;
    MainThreadQueue::Queue([&] { order.push_back(1); });
    MainThreadQueue::Queue([] { throw Exception("late failure"); });
    MainThreadQueue::Queue([&] { order.push_back(3); });
    std::vector<std::string> failures;
    // Drain does not stop at a failure: the failing call's exception_ptr goes to the handler, the
    // calls after it still run, and the queue is empty afterwards.
    MainThreadQueue::Drain([&](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const Exception& e) {
            failures.push_back(e.Message());
        }
    });
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    EXPECT_EQ(failures, std::vector<std::string>{"late failure"});
    EXPECT_FALSE(MainThreadQueue::CheckSynchronize());
}

} // namespace
} // namespace vorel
