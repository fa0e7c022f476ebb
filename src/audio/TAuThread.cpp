#include "audio/TAuThread.h"

#include "audio/AudioOutputClass.h"
#include "audio/TEventHandler.h"
#include "foundation/Exception.h"

#include <string>

namespace vorel {

namespace {

std::string MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace

TAuThread::TAuThread(AudioOutputClass& owner) : owner_(owner), thread_([this] { Body(); }) {}

TAuThread::~TAuThread() {
    Terminate();
}

bool TAuThread::IsParked() const {
    std::lock_guard lock(mutex_);
    return parked_;
}

bool TAuThread::WaitParked(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return parked_; });
}

void TAuThread::Wake() {
    {
        std::lock_guard lock(mutex_);
        parked_ = false;
    }
    changed_.notify_all();
}

void TAuThread::Terminate() {
    {
        std::lock_guard lock(mutex_);
        terminate_ = true;
    }
    changed_.notify_all();
    nudge_.Set();
    if (thread_.joinable())
        thread_.join();
}

// StopRequested starts false and Run clears it: clearing it here as well
// would lose a Stop made before this thread got to run.
void TAuThread::Body() {
    while (true) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !parked_ || terminate_; });
            if (terminate_)
                return;
        }
        RunOnce();
        Park();
    }
}

void TAuThread::Park() {
    {
        std::lock_guard lock(mutex_);
        parked_ = true;
    }
    changed_.notify_all();
}

void TAuThread::RunOnce() {
    try {
        owner_.SetBusy(true);
        owner_.BeginRun();
        RunLoop();
    } catch (...) {
        owner_.SetErrorText(MessageOf(std::current_exception()));
        // Whether a handler is assigned is looked at on the main thread, at
        // dispatch, where the handlers are assigned.
        TEventHandler::Instance()->Post(AudioEventKind::ThreadException, owner_, nullptr);
        StopRequested = true;
    }
    try {
        owner_.PumpStep(true);
    } catch (...) {
        // Silencing is best effort; the run ends either way.
    }
    StopRequested = false;
    owner_.CompleteRun();
    if (NotifyDone)
        TEventHandler::Instance()->Post(AudioEventKind::Done, owner_, this);
}

void TAuThread::RunLoop() {
    PauseRequested = false;
    IsPaused = false;
    PauseAck.Reset();
    bool goOn = true;
    while (!StopRequested && goOn) {
        const int delay = Delay;
        if (delay > 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // The state changes before the acknowledgement, so that the caller
        // that was waiting for it reads the new status.
        if (PauseRequested) {
            const bool entering = !IsPaused && !StopRequested;
            IsPaused = true;
            if (entering)
                PauseAck.Set();
            nudge_.WaitFor(kPauseSleep);
        } else {
            const bool leaving = IsPaused && !StopRequested;
            IsPaused = false;
            if (leaving)
                PauseAck.Set();
            goOn = owner_.PumpStep(StopRequested);
        }
    }
}

} // namespace vorel
