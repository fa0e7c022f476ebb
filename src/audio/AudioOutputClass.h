#pragma once

#include "audio/AudioBaseClass.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vorel {

class AudioInputClass;
class TAuThread;

enum class AudioStatus { Playing = 0, Paused = 1, Idle = 2 };

// A sink that a worker thread feeds from its input, one run at a time. The
// end of a run comes back as OnDone on the main thread.
class AudioOutputClass : public AudioBaseClass {
public:
    using Handler = std::function<void(AudioOutputClass& sender)>;
    using PassHandler = std::function<void(AudioOutputClass& sender, int32_t pass)>;

    AudioOutputClass();
    ~AudioOutputClass() override;

    virtual void SetInput(AudioInputClass* input);
    virtual void Pause();
    virtual void Resume();

    // Starts a run on the parked worker; raises "Component is Busy" or
    // "Input is not assigned".
    void Run();
    // Ends the run. The waiting form returns once the worker is parked and
    // raises no OnDone for the run it ended.
    void Stop(bool async);
    AudioStatus Status() const;
    void CompleteRun();

    bool Busy() const { return busy_.load(); }
    AudioInputClass* Input() const { return input_; }
    std::string ErrorText() const;
    int Delay() const;
    void SetDelay(int milliseconds);
    TAuThread* Worker() const { return worker_.get(); }

    // Assigned by the program; called on the main thread.
    Handler OnDone;
    Handler OnThreadException;
    // The device went on to another pass of the run (0 for the first): the
    // pass the learner hears, which lags the pass being decoded.
    PassHandler OnPass;

protected:
    virtual void FinishRun() = 0;
    // One step of moving data; false ends the run. Abort silences the device.
    virtual bool PumpStep(bool abort) = 0;
    virtual void BeginRun() = 0;
    virtual void PrepareRun() {}

    // Derived outputs call this first in their destructor so that the worker
    // is gone before the parts it uses are.
    void ShutDown();
    // Worker side: posts OnPass when pass differs from the last one posted
    // in this run.
    void ReportPass(int32_t pass);

private:
    friend class TAuThread;
    friend class TEventHandler;

    void SetBusy(bool value) { busy_.store(value); }
    void SetErrorText(std::string text);

    std::atomic<bool> busy_{false};
    mutable std::mutex errorMutex_;
    std::string errorText_;
    AudioInputClass* input_ = nullptr;
    std::unique_ptr<TAuThread> worker_;
    // Raised by every waiting Stop; events posted before it are stale.
    uint64_t eventEpoch_ = 0;
    // Counts the runs, so events of one run can be told from the next one's.
    std::atomic<uint64_t> runSerial_{0};
    bool shutDown_ = false;
    // Worker side; -1 until the run's first pass is reported.
    int32_t reportedPass_ = -1;
};

} // namespace vorel
