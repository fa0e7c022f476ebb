/*
 * Plays an input through a TAuThread worker and reports Done, Pass and failure events through the
 * shared TEventHandler. Run wakes a parked worker. A synchronous Stop blocks and purges this
 * output's events, then serves the main-thread queue until the worker parks. Pause and Resume set
 * worker flags and wait for PauseAck. ShutDown stops, waits until the handler is done with this
 * output, ends the worker and releases the handler reference taken in the constructor.
 */
#include "audio/AudioOutputClass.h"

#include "audio/AudioInputClass.h"
#include "audio/EAuException.h"
#include "audio/TAuThread.h"
#include "audio/TEventHandler.h"
#include "foundation/MainThreadQueue.h"

#include <exception>
#include <thread>

namespace vorel {

namespace {

constexpr std::chrono::milliseconds kPauseAckWait{10000};
constexpr std::chrono::milliseconds kStopPoll{1};

} // namespace

AudioOutputClass::AudioOutputClass() {
    // Balanced by ReleaseReference in ShutDown.
    TEventHandler::AddReference();
    worker_ = std::make_unique<TAuThread>(*this);
}

AudioOutputClass::~AudioOutputClass() {
    ShutDown();
}

void AudioOutputClass::ShutDown() {
    // ShutDown can run more than once, including from the destructor; later calls do nothing.
    if (shutDown_)
        return;
    shutDown_ = true;
    Stop(false);
    // An event of this output may still be in the event thread's hands; it
    // is stale, but the thread must be done with it before we go.
    TEventHandler& handler = *TEventHandler::Instance();
    handler.BlockOutput(*this);
    handler.PurgeOutput(*this);
    // Runs from destructors: a queued call that fails here is kept for the
    // main thread's error display, as in Stop, and never thrown from here.
    std::exception_ptr deferred;
    // The handling may be waiting for the main thread, so the queue is served every kStopPoll
    // until the handler lets go.
    while (handler.IsHandling(*this)) {
        try {
            MainThreadQueue::CheckSynchronize(kStopPoll);
        } catch (...) {
            // Only the last failure is kept.
            deferred = std::current_exception();
        }
    }
    handler.UnblockOutput();
    worker_->Terminate();
    worker_.reset();
    TEventHandler::ReleaseReference();
    if (deferred)
        MainThreadQueue::Queue([deferred] { std::rethrow_exception(deferred); });
}

void AudioOutputClass::SetInput(AudioInputClass* input) {
    Stop(false);
    input_ = input;
}

void AudioOutputClass::Run() {
    SetErrorText({});
    if (Busy())
        throw EAuException("Component is Busy");
    if (!input_)
        throw EAuException("Input is not assigned");
    // A worker still running a run makes this call do nothing.
    if (!worker_->IsParked())
        return;
    PrepareRun();
    // Each run gets a new number, and reportedPass_ -1 lets the first ReportPass(0) post.
    ++runSerial_;
    reportedPass_ = -1;
    worker_->StopRequested = false;
    worker_->Wake();
}

void AudioOutputClass::Stop(bool async) {
    TAuThread& worker = *worker_;
    // A synchronous stop posts no Done; NotifyDone is set back to true once the worker parks.
    worker.NotifyDone = async;
    worker.StopRequested = true;
    // A paused worker must leave its pause to see the stop request.
    if (worker.IsPaused)
        worker.PauseRequested = false;
    worker.Nudge();
    if (async)
        return;
    TEventHandler& handler = *TEventHandler::Instance();
    handler.BlockOutput(*this);
    handler.PurgeOutput(*this);
    std::exception_ptr deferred;
    // Each loop waits up to 1 ms for parking, plus Delay milliseconds when that is over 5; with
    // Delay 20, one loop waits about 21 ms.
    while (!worker.WaitParked(kStopPoll)) {
        const int delay = worker.Delay;
        if (delay > 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // A dispatch in progress waits for the main thread: keep serving it.
        try {
            MainThreadQueue::CheckSynchronize();
        } catch (...) {
            deferred = std::current_exception();
        }
    }
    handler.UnblockOutput();
    worker.NotifyDone = true;
    if (deferred)
        MainThreadQueue::Queue([deferred] { std::rethrow_exception(deferred); });
}

void AudioOutputClass::Pause() {
    if (!input_)
        throw EAuException("Input is not assigned.");
    if (!Busy())
        return;
    worker_->PauseRequested = true;
    // Waits up to 10 s, and the result is not checked; PauseHook runs either way.
    worker_->PauseAck.WaitFor(kPauseAckWait);
    input_->PauseHook();
}

void AudioOutputClass::Resume() {
    if (!Busy() || !input_)
        return;
    // The input resumes before the worker is released to read from it.
    input_->ResumeHook();
    worker_->PauseRequested = false;
    worker_->Nudge();
    worker_->PauseAck.WaitFor(kPauseAckWait);
}

void AudioOutputClass::ReportPass(int32_t pass) {
    // A repeated pass posts nothing; only a change is reported.
    if (pass == reportedPass_)
        return;
    reportedPass_ = pass;
    if (TEventHandler* handler = TEventHandler::Instance())
        handler->Post(AudioEventKind::Pass, *this, nullptr, pass);
}

AudioStatus AudioOutputClass::Status() const {
    if (!Busy())
        return AudioStatus::Idle;
    return worker_->IsPaused ? AudioStatus::Paused : AudioStatus::Playing;
}

void AudioOutputClass::CompleteRun() {
    try {
        // FinishRun runs only for a busy output; busy is then cleared even if it throws.
        if (Busy())
            FinishRun();
    } catch (...) {
        // The run is over whatever the end-of-run work says.
    }
    SetBusy(false);
}

std::string AudioOutputClass::ErrorText() const {
    std::lock_guard lock(errorMutex_);
    return errorText_;
}

void AudioOutputClass::SetErrorText(std::string text) {
    std::lock_guard lock(errorMutex_);
    errorText_ = std::move(text);
}

int AudioOutputClass::Delay() const {
    // worker_ is null after ShutDown, so this returns 0 and SetDelay does nothing.
    return worker_ ? worker_->Delay.load() : 0;
}

void AudioOutputClass::SetDelay(int milliseconds) {
    if (worker_)
        worker_->Delay = milliseconds;
}

} // namespace vorel
