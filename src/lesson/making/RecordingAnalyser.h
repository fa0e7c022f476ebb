#pragma once

#include "lesson/LessonObserver.h"
#include "lesson/making/RecordingProfile.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace vorel {

class LessonDocument;

// The analysis (energy profile and waveform peaks) of the lesson document's
// recording, made once per recording in a background thread from the
// decoder's own output, so that opening an hour of audio never waits for
// it. A new recording cancels an unfinished analysis. Results are kept for
// the last few recordings, so going back to one costs nothing.
//
// The worker reads the document's audio bytes in place: the document tells
// its observers before it lets go of them, and the analyser stops the
// worker then.
class RecordingAnalyser : private LessonObserver {
public:
    using Result = RecordingProfile::Result;
    // Hands a call to the thread that owns the analyser (default: the main
    // thread's queue).
    using Poster = std::function<void(std::function<void()>)>;
    using Listener = std::function<void()>;
    static constexpr size_t kCachedRecordings = 4;

    explicit RecordingAnalyser(LessonDocument& lesson, Poster post = {});
    // Stops an unfinished analysis and waits for its thread.
    ~RecordingAnalyser() override;
    RecordingAnalyser(const RecordingAnalyser&) = delete;
    RecordingAnalyser& operator=(const RecordingAnalyser&) = delete;

    // The current recording's analysis; null while it is made, without a
    // recording, or when it failed.
    std::shared_ptr<const Result> Current() const { return current_; }
    bool Running() const { return running_; }
    // Why the last analysis failed (local text); empty otherwise.
    const std::string& Failure() const { return failure_; }
    // Called on the owning thread whenever Current, Running or Failure
    // changed. Returns an id for RemoveListener.
    int AddListener(Listener listener);
    void RemoveListener(int id);

    // Recordings decoded so far (a recording found in the cache is not).
    int Decodes() const { return decodes_.load(); }
    // Starts over on the document's recording as it is now.
    void Restart();

private:
    struct Job {
        std::atomic<bool> cancel{false};
        std::string_view bytes;
        uint64_t serial = 0;
    };
    struct Outcome {
        std::shared_ptr<const Result> result;
        std::string failure;
    };

    void AudioChanged() override;
    void Cancel();
    void Work(const std::shared_ptr<Job>& job);
    Outcome Analyse(Job& job);
    std::shared_ptr<const Result> Cached(uint64_t key);
    void Keep(uint64_t key, std::shared_ptr<const Result> result);
    void Finished(uint64_t serial, Outcome outcome);
    void Notify();

    LessonDocument& lesson_;
    Poster post_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<Job> job_;
    std::thread worker_;
    uint64_t serial_ = 0;
    std::shared_ptr<const Result> current_;
    std::string failure_;
    bool running_ = false;
    std::map<int, Listener> listeners_;
    int nextListener_ = 0;
    std::atomic<int> decodes_{0};
    std::mutex cacheMutex_;
    std::deque<std::pair<uint64_t, std::shared_ptr<const Result>>> cache_;
};

} // namespace vorel
