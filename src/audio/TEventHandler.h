#pragma once

#include "audio/AudioEvent.h"
#include "audio/AutoResetEvent.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace vorel {

class AudioOutputClass;

// The one event thread shared by all outputs: it hands the events raised on
// workers to the main thread, one handler at a time, in posting order. It
// lives while at least one output does.
class TEventHandler {
public:
    static TEventHandler& AddReference();
    static void ReleaseReference();
    // The running instance, or null.
    static TEventHandler* Instance();

    // Only AddReference makes one.
    class Key {
        friend class TEventHandler;
        Key() = default;
    };
    explicit TEventHandler(Key);
    TEventHandler(const TEventHandler&) = delete;
    TEventHandler& operator=(const TEventHandler&) = delete;
    ~TEventHandler();

    void Post(AudioEventKind kind, AudioOutputClass& sender, TAuThread* thread, int32_t pass = 0);
    // Drops every later event of output and makes its queued and in-flight
    // events stale.
    void BlockOutput(AudioOutputClass& output);
    void UnblockOutput();
    void PurgeOutput(const AudioOutputClass& output);
    // Whether the thread holds an event of output that it has not finished.
    bool IsHandling(const AudioOutputClass& output) const;

private:
    static constexpr std::chrono::milliseconds kIdleWait{100};
    static constexpr std::chrono::milliseconds kParkPoll{10};

    void Body();
    std::optional<AudioEvent> TakeFirst();
    void WaitForParkedWorker(const AudioEvent& event);
    void DispatchEvent(const AudioEvent& event);
    static void DispatchPass(AudioOutputClass& sender, int32_t pass);

    mutable std::mutex mutex_;
    std::deque<AudioEvent> queue_;
    AudioOutputClass* blocked_ = nullptr;
    std::optional<AudioEvent> current_;
    AutoResetEvent wake_;
    std::atomic<bool> terminate_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

} // namespace vorel
