/*
 * Other threads hand calls to the main thread through one process-wide queue. Enqueue appends a
 * Pending record and fires the wake-up hook, and the main thread's CheckSynchronize takes the
 * whole queue in one swap and runs it. Synchronize callers block on the finished condition until
 * their record is marked done, while Queue callers never wait. The mutex in QueueState guards the
 * queue, the hook, the main-thread id and every done flag.
 */
#include "foundation/MainThreadQueue.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace vorel {

namespace {

// Shared through shared_ptr by the enqueuing thread and the runner. waited marks a Synchronize
// call, whose exception is kept in error for its caller instead of escaping the loop.
struct Pending {
    MainThreadQueue::Call call;
    bool waited = false;
    bool done = false;
    std::exception_ptr error;
};

struct QueueState {
    std::mutex mutex;
    std::condition_variable arrived;
    std::condition_variable finished;
    std::deque<std::shared_ptr<Pending>> calls;
    std::function<void()> wakeUp;
    std::thread::id mainThread = std::this_thread::get_id();
};

QueueState& State() {
    static QueueState state;
    return state;
}

// Captures the program's initial thread during static initialisation.
[[maybe_unused]] const bool kInitialised = (State(), true);

// The hook is copied under the lock and called after the lock is released, so a hook that itself
// takes the queue's mutex cannot deadlock.
void Enqueue(const std::shared_ptr<Pending>& pending) {
    auto& s = State();
    std::function<void()> wakeUp;
    {
        std::lock_guard lock(s.mutex);
        s.calls.push_back(pending);
        wakeUp = s.wakeUp;
    }
    s.arrived.notify_all();
    if (wakeUp)
        wakeUp();
}

} // namespace

void MainThreadQueue::MarkMainThread() {
    std::lock_guard lock(State().mutex);
    State().mainThread = std::this_thread::get_id();
}

bool MainThreadQueue::IsMainThread() {
    std::lock_guard lock(State().mutex);
    return State().mainThread == std::this_thread::get_id();
}

void MainThreadQueue::SetWakeUp(std::function<void()> wakeUp) {
    std::lock_guard lock(State().mutex);
    State().wakeUp = std::move(wakeUp);
}

void MainThreadQueue::Synchronize(const Call& call) {
    if (IsMainThread()) {
        call();
        return;
    }
    auto pending = std::make_shared<Pending>();
    pending->call = call;
    pending->waited = true;
    Enqueue(pending);
    auto& s = State();
    std::unique_lock lock(s.mutex);
    // done is set under the same mutex, so the predicate cannot miss the flag between its check
    // and the wait.
    s.finished.wait(lock, [&] { return pending->done; });
    if (pending->error)
        std::rethrow_exception(pending->error);
}

void MainThreadQueue::Queue(Call call) {
    auto pending = std::make_shared<Pending>();
    pending->call = std::move(call);
    Enqueue(pending);
}

bool MainThreadQueue::CheckSynchronize(std::chrono::milliseconds timeout) {
    auto& s = State();
    std::deque<std::shared_ptr<Pending>> batch;
    {
        std::unique_lock lock(s.mutex);
        if (s.calls.empty() && timeout.count() > 0)
            s.arrived.wait_for(lock, timeout, [&] { return !s.calls.empty(); });
        // Swapping out the whole queue lets the calls run without the lock. Calls queued while
        // they run wait for the next round.
        batch.swap(s.calls);
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        auto& pending = batch[i];
        try {
            pending->call();
        } catch (...) {
            if (!pending->waited) {
                // Nobody waits for a queued call: its failure belongs to the
                // main thread's own error display. The calls after it stay
                // queued for the next round.
                std::lock_guard lock(s.mutex);
                // The calls after the failing one go back to the front in their old order, ahead
                // of anything queued meanwhile.
                s.calls.insert(s.calls.begin(), batch.begin() + static_cast<long>(i) + 1,
                               batch.end());
                throw;
            }
            pending->error = std::current_exception();
        }
        {
            std::lock_guard lock(s.mutex);
            pending->done = true;
        }
        s.finished.notify_all();
    }
    return !batch.empty();
}

void MainThreadQueue::Drain(const std::function<void(std::exception_ptr)>& onFailure) noexcept {
    constexpr int kRounds = 1000;
    // Stops at the first round that runs nothing. A call that throws ends its round, so the rest
    // of its batch runs in the next round.
    for (int round = 0; round < kRounds; ++round) {
        try {
            if (!CheckSynchronize())
                return;
        } catch (...) {
            if (onFailure)
                onFailure(std::current_exception());
        }
    }
}

} // namespace vorel
