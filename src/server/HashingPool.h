#pragma once

#include "server/FairQueue.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorel {

// Runs password-hashing requests away from the HTTP threads: a bounded
// number of threads (as many as hashes may run at once) take jobs from a
// queue served turn by turn between addresses and, within an address,
// between accounts, so that a learner's login waits for about one hash per
// other client waiting, however many one client sends. A waiting job holds
// only its request, never hash memory. The queue is bounded in length (in
// all, per address, per account) and in waiting time: a job that waited
// too long is still called, with inTime false, so that it answers "busy"
// without hashing.
//
// The threads hash at the process's own priority: on a machine busy with
// other work a lower one would starve logins. Other requests stay quick
// because the HTTP threads are as many and as urgent as before, and the
// hashes they compete with are few.
class HashingPool {
public:
    struct Settings {
        unsigned threads = 2;
        size_t maxQueued = 512;
        // Below the client's 60 s stall time-out, so that a login waiting
        // too long is told "busy" rather than cut off.
        std::chrono::milliseconds maxWait{45'000};
        size_t maxQueuedPerAddress = 128;
        size_t maxQueuedPerAccount = 8;
    };

    // Whose turn a job takes.
    struct Owner {
        std::string address;
        std::string account;
    };

    using Job = std::function<void(bool inTime)>;

    explicit HashingPool(Settings settings);
    ~HashingPool();
    HashingPool(const HashingPool&) = delete;
    HashingPool& operator=(const HashingPool&) = delete;

    // False when the queue, the owner's address or its account has no place
    // left (or the pool is stopping): the caller answers "busy" itself.
    bool Submit(Job job, const Owner& owner = {});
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
    FairQueue<Entry> queue_;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point finishBy_ = std::chrono::steady_clock::time_point::max();
    std::vector<std::thread> threads_;
};

} // namespace vorel
