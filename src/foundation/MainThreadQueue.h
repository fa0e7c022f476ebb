#pragma once

#include <chrono>
#include <exception>
#include <functional>

namespace vorel {

// Calls that other threads hand to the GUI (main) thread. The shell installs a
// wake-up hook that posts an event so the GUI loop calls CheckSynchronize.
class MainThreadQueue {
public:
    using Call = std::function<void()>;

    // The thread that runs the queued calls; by default the thread that
    // initialised the program.
    static void MarkMainThread();
    static bool IsMainThread();
    static void SetWakeUp(std::function<void()> wakeUp);

    // Runs call on the main thread and blocks until it has run. On the main
    // thread it runs at once. An exception of the call is rethrown here.
    static void Synchronize(const Call& call);
    // Queues call for the main thread without waiting.
    static void Queue(Call call);
    // Runs every pending call; waits up to timeout for the first one when the
    // queue is empty. Returns whether any call ran. Main thread only.
    static bool CheckSynchronize(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));
    // After the message loop: runs what is still queued, handing each failure
    // to onFailure instead of throwing. Calls that keep queueing more are cut
    // off after a bounded number of rounds. Main thread only.
    static void Drain(const std::function<void(std::exception_ptr)>& onFailure) noexcept;
};

} // namespace vorel
