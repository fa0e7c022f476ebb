/*
 * A self-resetting event built from a mutex, a condition variable and an atomic flag, which also
 * counts its waiters.
 */
#include "audio/AutoResetEvent.h"

namespace vorel {

void AutoResetEvent::Set() {
    {
        // Storing under the mutex keeps a waiter that sits between its check and its sleep from
        // missing the notify.
        std::lock_guard lock(mutex_);
        set_.store(true);
    }
    cv_.notify_all();
}

void AutoResetEvent::SetWithoutLock() {
    set_.store(true);
    cv_.notify_all();
}

bool AutoResetEvent::WaitFor(std::chrono::milliseconds timeout) {
    if (TryWait())
        return true;
    waiters_.fetch_add(1);
    bool signalled;
    {
        std::unique_lock lock(mutex_);
        // exchange consumes the signal, so of all the waiters woken only one returns true.
        signalled = cv_.wait_for(lock, timeout, [this] { return set_.exchange(false); });
    }
    waiters_.fetch_sub(1);
    return signalled;
}

bool AutoResetEvent::WaitUntilSet(std::chrono::milliseconds timeout) {
    if (IsSet())
        return true;
    waiters_.fetch_add(1);
    bool signalled;
    {
        std::unique_lock lock(mutex_);
        signalled = cv_.wait_for(lock, timeout, [this] { return set_.load(); });
    }
    waiters_.fetch_sub(1);
    return signalled;
}

} // namespace vorel
