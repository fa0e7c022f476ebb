/*
 * Runs one shared event thread that carries audio events from worker threads to the main thread.
 * Outputs call Post under the handler's mutex. Body takes the events in queue order. For a Done
 * event it first waits for the worker to park and drops that run's other queued events, then it
 * hands the event to DispatchEvent on the main thread through MainThreadQueue::Synchronize.
 * BlockOutput raises an output's eventEpoch_, which makes its queued events stale. The instance
 * lives from the first AddReference to the last ReleaseReference.
 */
#include "audio/TEventHandler.h"

#include "audio/AudioOutputClass.h"
#include "audio/TAuThread.h"
#include "foundation/MainThreadQueue.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace vorel {

namespace {

// Holds the reference count and owns the single instance. current mirrors the owner in an atomic
// so that Instance can read it without taking the mutex.
struct Shared {
    std::mutex mutex;
    int references = 0;
    std::unique_ptr<TEventHandler> instance;
    std::atomic<TEventHandler*> current{nullptr};
};

Shared& SharedState() {
    static Shared shared;
    return shared;
}

} // namespace

TEventHandler& TEventHandler::AddReference() {
    Shared& s = SharedState();
    std::lock_guard lock(s.mutex);
    // Only the first reference builds the instance, which starts its thread; later references
    // return the same object.
    if (s.references++ == 0) {
        s.instance = std::make_unique<TEventHandler>(Key{});
        s.current = s.instance.get();
    }
    return *s.instance;
}

void TEventHandler::ReleaseReference() {
    Shared& s = SharedState();
    std::unique_ptr<TEventHandler> last;
    {
        std::lock_guard lock(s.mutex);
        // A release with no reference outstanding is ignored, and only the release that brings the
        // count to zero tears the instance down.
        if (s.references == 0 || --s.references > 0)
            return;
        // Cleared before destruction, so Instance returns null while the thread is being stopped.
        s.current = nullptr;
        last = std::move(s.instance);
    }
    // Destroyed after the mutex is released, so the main-thread calls that the destructor
    // dispatches on this thread do not run with the mutex held.
    last.reset();
}

TEventHandler* TEventHandler::Instance() {
    return SharedState().current.load();
}

// thread_ is the last member, so the queue, the mutex and the flags are all constructed before
// Body starts.
TEventHandler::TEventHandler(Key) : thread_([this] { Body(); }) {}

TEventHandler::~TEventHandler() {
    terminate_ = true;
    wake_.Set();
    // The thread may be waiting for the main thread (this one) to dispatch.
    // A queued call that fails now cannot leave a destructor; it goes back
    // to the queue for the main thread's error display.
    std::exception_ptr deferred;
    // Pumps queued main-thread calls every kParkPoll until Body sets finished_. If several of them
    // fail, only the last failure is kept.
    while (!finished_) {
        try {
            MainThreadQueue::CheckSynchronize(kParkPoll);
        } catch (...) {
            deferred = std::current_exception();
        }
    }
    thread_.join();
    if (deferred)
        MainThreadQueue::Queue([deferred] { std::rethrow_exception(deferred); });
}

void TEventHandler::Post(AudioEventKind kind, AudioOutputClass& sender, TAuThread* thread,
                         int32_t pass) {
    {
        std::lock_guard lock(mutex_);
        // An output blocked by BlockOutput posts nothing until UnblockOutput is called.
        if (blocked_ == &sender)
            return;
        // The event records the sender's epoch and run serial as they are at posting time.
        // Dispatch compares the epoch, and a Done event uses the run to drop the other events of
        // its run.
        queue_.push_back(
            AudioEvent{kind, &sender, thread, sender.eventEpoch_, sender.runSerial_, pass});
    }
    wake_.Set();
}

void TEventHandler::BlockOutput(AudioOutputClass& output) {
    std::lock_guard lock(mutex_);
    blocked_ = &output;
    // Raising the epoch makes every event of this output that is already queued or being
    // dispatched fail the check in DispatchEvent.
    ++output.eventEpoch_;
}

void TEventHandler::UnblockOutput() {
    std::lock_guard lock(mutex_);
    blocked_ = nullptr;
}

void TEventHandler::PurgeOutput(const AudioOutputClass& output) {
    std::lock_guard lock(mutex_);
    // Removes queued events only; an event that Body has already taken stays in current_ and still
    // reaches DispatchEvent.
    std::erase_if(queue_, [&](const AudioEvent& e) { return e.Sender == &output; });
}

bool TEventHandler::IsHandling(const AudioOutputClass& output) const {
    std::lock_guard lock(mutex_);
    return current_ && current_->Sender == &output;
}

std::optional<AudioEvent> TEventHandler::TakeFirst() {
    std::lock_guard lock(mutex_);
    if (queue_.empty())
        return std::nullopt;
    // current_ is kept until Body finishes the dispatch; IsHandling reports that state.
    current_ = queue_.front();
    queue_.pop_front();
    return current_;
}

void TEventHandler::Body() {
    while (!terminate_) {
        const std::optional<AudioEvent> event = TakeFirst();
        if (!event) {
            // With nothing queued, waits for Post or the destructor, or at most kIdleWait, then
            // checks terminate_ again.
            wake_.WaitFor(kIdleWait);
            continue;
        }
        if (event->Kind == AudioEventKind::Done)
            WaitForParkedWorker(*event);
        if (!terminate_)
            MainThreadQueue::Synchronize([this, &event] { DispatchEvent(*event); });
        std::lock_guard lock(mutex_);
        current_.reset();
    }
    finished_ = true;
}

void TEventHandler::WaitForParkedWorker(const AudioEvent& event) {
    // Polls every kParkPoll until the worker reports that it is parked, and gives up only when the
    // destructor sets terminate_.
    while (!terminate_ && !event.Thread->WaitParked(kParkPoll)) {
    }
    // Only events of the same run: a run started meanwhile (after a waiting
    // Stop, or from the main thread once the worker parked) keeps its OnDone.
    std::lock_guard lock(mutex_);
    // This also drops the Pass events of this run that are still queued behind the Done.
    std::erase_if(queue_, [&](const AudioEvent& e) {
        return e.Sender == event.Sender && e.Run == event.Run;
    });
}

void TEventHandler::DispatchEvent(const AudioEvent& event) {
    {
        std::lock_guard lock(mutex_);
        // Checked again on the main thread, because the output may have been blocked after the
        // event was posted.
        if (blocked_ == event.Sender || event.Epoch != event.Sender->eventEpoch_)
            return;
    }
    AudioOutputClass& sender = *event.Sender;
    if (event.Kind == AudioEventKind::Pass) {
        DispatchPass(sender, event.Pass);
        return;
    }
    const AudioOutputClass::Handler& handler =
        event.Kind == AudioEventKind::Done ? sender.OnDone : sender.OnThreadException;
    if (!handler)
        return;
    try {
        // A copy: the handler may reassign the output's handlers.
        AudioOutputClass::Handler call = handler;
        call(sender);
    } catch (...) {
        // The handler's failure belongs to the main loop's error display, not
        // to the event thread.
        MainThreadQueue::Queue(
            [error = std::current_exception()] { std::rethrow_exception(error); });
    }
}

void TEventHandler::DispatchPass(AudioOutputClass& sender, int32_t pass) {
    if (!sender.OnPass)
        return;
    try {
        // Copied, as in DispatchEvent, so that the handler may replace OnPass while it runs.
        AudioOutputClass::PassHandler call = sender.OnPass;
        call(sender, pass);
    } catch (...) {
        MainThreadQueue::Queue(
            [error = std::current_exception()] { std::rethrow_exception(error); });
    }
}

} // namespace vorel
