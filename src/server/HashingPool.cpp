#include "server/HashingPool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace vorel {

HashingPool::HashingPool(Settings settings) : settings_(settings) {
    const unsigned count = std::max(1u, settings_.threads);
    for (unsigned i = 0; i < count; ++i)
        threads_.emplace_back([this] { Work(); });
}

HashingPool::~HashingPool() {
    Stop(std::chrono::steady_clock::now());
}

bool HashingPool::Submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= settings_.maxQueued)
            return false;
        queue_.push_back({std::move(job), std::chrono::steady_clock::now()});
    }
    ready_.notify_one();
    return true;
}

size_t HashingPool::Queued() {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void HashingPool::Stop(std::chrono::steady_clock::time_point finishBy) {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        finishBy_ = std::min(finishBy_, finishBy);
    }
    ready_.notify_all();
    for (auto& thread : threads_)
        if (thread.joinable())
            thread.join();
}

void HashingPool::Work() {
    // Linux keeps a niceness per thread; a failure only costs latency.
    if (settings_.niceness > 0)
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)),
                            settings_.niceness);
    while (true) {
        Entry entry;
        bool inTime = true;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            entry = std::move(queue_.front());
            queue_.pop_front();
            const auto now = std::chrono::steady_clock::now();
            inTime = now - entry.queuedAt <= settings_.maxWait && now <= finishBy_;
        }
        entry.job(inTime);
    }
}

} // namespace vorel
