#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vorel {

// An event that releases one waiter and then resets itself.
class AutoResetEvent {
public:
    explicit AutoResetEvent(bool initiallySet = false) : set_(initiallySet) {}
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    // For real-time code that must not block on a mutex (the sound callback):
    // a waiter that was just about to sleep may miss the wake-up and notices
    // the event at the end of its time-out instead.
    void SetWithoutLock();
    void Reset() { set_.store(false); }
    // Consumes the signal when it is set; true when it was.
    bool TryWait() { return set_.exchange(false); }
    bool IsSet() const { return set_.load(); }
    // Waits up to timeout for the signal and consumes it.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Waits up to timeout for the signal and leaves it set.
    bool WaitUntilSet(std::chrono::milliseconds timeout);
    // Threads inside WaitFor or WaitUntilSet right now.
    int Waiters() const { return waiters_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::atomic<bool> set_;
    std::atomic<int> waiters_{0};
};

} // namespace vorel
