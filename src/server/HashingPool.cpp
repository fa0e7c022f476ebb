#include "server/HashingPool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sched.h>
#include <time.h>

#include <algorithm>

namespace vorel {

HashingPool::HashingPool(Settings settings) : settings_(settings) {
    settings_.threads = std::max(1u, settings_.threads);
    for (unsigned i = 0; i < settings_.threads; ++i) {
        threads_.emplace_back([this] { Work(false); });
        if (settings_.idlePriority)
            threads_.emplace_back([this] { Work(true); });
    }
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
    // Only one of the two sets may take it.
    ready_.notify_all();
    return true;
}

size_t HashingPool::Queued() {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

bool HashingPool::Saturated() {
    std::lock_guard lock(mutex_);
    return saturated_;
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

namespace {

std::chrono::nanoseconds ThreadProcessorTime() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

} // namespace

void HashingPool::Work(bool idle) {
    // Linux keeps a niceness and a policy per thread; a failure only costs
    // latency.
    if (idle) {
        const sched_param none{};
        (void)::sched_setscheduler(0, SCHED_IDLE, &none);
    } else if (settings_.niceness > 0) {
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)),
                            settings_.niceness);
    }
    while (true) {
        Entry entry;
        bool inTime = true;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return (stopping_ && queue_.empty()) || MayTake(idle); });
            if (queue_.empty())
                return;
            entry = std::move(queue_.front());
            queue_.pop_front();
            ++running_;
            const auto now = std::chrono::steady_clock::now();
            inTime = now - entry.queuedAt <= settings_.maxWait && now <= finishBy_;
        }
        const auto wallStart = std::chrono::steady_clock::now();
        const auto processorStart = ThreadProcessorTime();
        entry.job(inTime);
        Measure(idle, ThreadProcessorTime() - processorStart,
                std::chrono::steady_clock::now() - wallStart);
    }
}

// Which set of threads takes the next job: the idle ones unless the
// processors are saturated; either when stopping, to finish sooner.
bool HashingPool::MayTake(bool idle) const {
    if (queue_.empty() || running_ >= settings_.threads)
        return false;
    return stopping_ || !settings_.idlePriority || idle != saturated_;
}

void HashingPool::Measure(bool idle, std::chrono::nanoseconds processor,
                          std::chrono::steady_clock::duration wall) {
    std::lock_guard lock(mutex_);
    --running_;
    // A job that answered "busy" or failed early says nothing of the load.
    if (settings_.idlePriority && processor >= std::chrono::milliseconds(1)) {
        const double ratio = std::chrono::duration<double>(wall).count() /
                             std::chrono::duration<double>(processor).count();
        if (idle && ratio > settings_.saturatedRatio)
            saturated_ = true;
        else if (!idle && ratio < settings_.saturatedRatio / 2)
            saturated_ = false;
    }
    ready_.notify_all();
}

} // namespace vorel
