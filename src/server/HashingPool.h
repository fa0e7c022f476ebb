#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vorel {

// Runs password-hashing requests away from the HTTP threads: a few threads
// (as many as hashes may run at once) take jobs from one first-come,
// first-served queue. A waiting job holds only its request, never hash
// memory. The queue is bounded in length and in waiting time: a job that
// waited too long is still called, with inTime false, so that it answers
// "busy" without hashing.
//
// Hashes run at the idle priority, so that any other thread takes the
// processor from them at once and a login storm does not slow unrelated
// requests. Idle threads would starve while other work keeps the processors
// busy, and Linux does not let an unprivileged thread leave the idle
// priority, so a second set of threads at an ordinary low priority takes the
// jobs while a hash takes far longer than its own processor time.
class HashingPool {
public:
    struct Settings {
        unsigned threads = 2;
        size_t maxQueued = 512;
        // Below the client's 60 s stall time-out, so that a login waiting
        // too long is told "busy" rather than cut off.
        std::chrono::milliseconds maxWait{45'000};
        // Of the threads at the ordinary priority (all threads when
        // idlePriority is false).
        int niceness = 10;
        bool idlePriority = true;
        // Wall time over processor time of a hash beyond which the
        // processors count as saturated.
        double saturatedRatio = 4.0;
    };

    using Job = std::function<void(bool inTime)>;

    explicit HashingPool(Settings settings);
    ~HashingPool();
    HashingPool(const HashingPool&) = delete;
    HashingPool& operator=(const HashingPool&) = delete;

    // False when the queue is full (or the pool is stopping): the caller
    // answers "busy" itself.
    bool Submit(Job job);
    // Stops taking jobs; jobs queued are still run, those not started by
    // finishBy with inTime false. Returns when every job has been called.
    void Stop(std::chrono::steady_clock::time_point finishBy);

    size_t Queued();
    // Whether the ordinary-priority threads are taking the jobs now.
    bool Saturated();

private:
    struct Entry {
        Job job;
        std::chrono::steady_clock::time_point queuedAt;
    };

    void Work(bool idle);
    bool MayTake(bool idle) const;
    void Measure(bool idle, std::chrono::nanoseconds processor,
                 std::chrono::steady_clock::duration wall);

    Settings settings_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Entry> queue_;
    bool stopping_ = false;
    bool saturated_ = false;
    unsigned running_ = 0;
    std::chrono::steady_clock::time_point finishBy_ = std::chrono::steady_clock::time_point::max();
    std::vector<std::thread> threads_;
};

} // namespace vorel
