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
class HashingPool {
public:
    struct Settings {
        unsigned threads = 2;
        size_t maxQueued = 512;
        // Below the client's 60 s stall time-out, so that a login waiting
        // too long is told "busy" rather than cut off.
        std::chrono::milliseconds maxWait{45'000};
        // Hashing threads yield the processor to the HTTP threads, so that
        // a login storm does not slow unrelated requests.
        int niceness = 10;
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

private:
    struct Entry {
        Job job;
        std::chrono::steady_clock::time_point queuedAt;
    };

    void Work();

    Settings settings_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Entry> queue_;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point finishBy_ = std::chrono::steady_clock::time_point::max();
    std::vector<std::thread> threads_;
};

} // namespace vorel
