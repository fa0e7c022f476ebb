/*
 * Runs jobs on worker threads started in the constructor. Submit queues a job under the mutex and
 * wakes one worker. Each worker pops under the lock, judges whether the job is still in time, and
 * then calls it with the lock released. Stop marks the pool as stopping, sets the deadline and
 * joins every worker. A worker returns only when Pop yields nothing after its wait.
 */
#include "server/HashingPool.h"

#include <algorithm>

namespace vorel {

HashingPool::HashingPool(Settings settings)
    : settings_(settings),
      queue_({settings.maxQueued, settings.maxQueuedPerAddress, settings.maxQueuedPerAccount}) {
    // With zero threads, queued jobs would never be called.
    settings_.threads = std::max(1u, settings_.threads);
    for (unsigned i = 0; i < settings_.threads; ++i)
        threads_.emplace_back([this] { Work(); });
}

HashingPool::~HashingPool() {
    // A deadline of now means any job still queued is called with inTime false.
    Stop(std::chrono::steady_clock::now());
}

bool HashingPool::Submit(Job job, const Owner& owner) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || !queue_.Push(owner.address, owner.account,
                                      {std::move(job), std::chrono::steady_clock::now()}))
            return false;
    }
    ready_.notify_one();
    return true;
}

size_t HashingPool::Queued() {
    std::lock_guard lock(mutex_);
    return queue_.Size();
}

void HashingPool::Stop(std::chrono::steady_clock::time_point finishBy) {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // The min means a later Stop can only bring the deadline forward.
        finishBy_ = std::min(finishBy_, finishBy);
    }
    ready_.notify_all();
    for (auto& thread : threads_)
        if (thread.joinable())
            thread.join();
}

void HashingPool::Work() {
    while (true) {
        Entry entry;
        bool inTime = true;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !queue_.Empty(); });
            auto next = queue_.Pop();
            if (!next)
                return;
            entry = std::move(*next);
            const auto now = std::chrono::steady_clock::now();
            // finishBy_ is read under the same lock that Stop writes it under.
            inTime = now - entry.queuedAt <= settings_.maxWait && now <= finishBy_;
        }
        entry.job(inTime);
    }
}

} // namespace vorel
