#pragma once

#include "audio/AutoResetEvent.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vorel {

class AudioOutputClass;

// The worker of one output: parked between runs, it pumps the output during
// a run and reports the run's end through the shared event thread.
class TAuThread {
public:
    explicit TAuThread(AudioOutputClass& owner);
    TAuThread(const TAuThread&) = delete;
    TAuThread& operator=(const TAuThread&) = delete;
    ~TAuThread();

    AudioOutputClass& Owner() const { return owner_; }
    bool IsParked() const;
    // Waits up to timeout for the worker to be parked.
    bool WaitParked(std::chrono::milliseconds timeout) const;
    // Starts the next run of a parked worker.
    void Wake();
    // Cuts short a sleep of the pause loop so that a request is seen at once.
    void Nudge() { nudge_.Set(); }
    // Ends the thread; a run in progress must have been stopped.
    void Terminate();

    AutoResetEvent PauseAck;
    std::atomic<int> Delay{0};
    std::atomic<bool> NotifyDone{true};
    std::atomic<bool> IsPaused{false};
    std::atomic<bool> PauseRequested{false};
    std::atomic<bool> StopRequested{false};

private:
    static constexpr std::chrono::milliseconds kPauseSleep{50};

    void Body();
    void RunOnce();
    void RunLoop();
    void Park();

    AudioOutputClass& owner_;
    AutoResetEvent nudge_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool parked_ = true;
    bool terminate_ = false;
    std::thread thread_;
};

} // namespace vorel
