/*
 * Keeps one background analysis of the document's audio in flight. Restart cancels and joins any
 * worker, bumps serial_, and starts a thread on a Job that views the audio bytes. The worker
 * checks a small cache keyed by a fingerprint, decodes on a miss, and posts the outcome to the
 * owning thread. There Finished publishes it only if its serial is still current, then notifies
 * listeners. Only the cache is shared by both threads, under cacheMutex_; decodes_ is atomic, and
 * the other state belongs to the owning thread.
 */
#include "lesson/making/RecordingAnalyser.h"

#include "foundation/MainThreadQueue.h"
#include "lesson/LessonDocument.h"
#include "lesson/making/ByteViewStream.h"

#include <exception>
#include <functional>
#include <vector>

namespace vorel {

namespace {

// Same bytes, same recording: the length and a hash of every byte.
uint64_t Fingerprint(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes) ^ (static_cast<uint64_t>(bytes.size()) << 1);
}

} // namespace

RecordingAnalyser::RecordingAnalyser(LessonDocument& lesson, Poster post)
    : lesson_(lesson), post_(std::move(post)) {
    // An empty Poster falls back to the main thread's queue, so Work always has somewhere to send
    // its outcome.
    if (!post_)
        post_ = [](std::function<void()> call) { MainThreadQueue::Queue(std::move(call)); };
    lesson_.AddObserver(this);
    // Starts analysing whatever audio the document already holds.
    Restart();
}

RecordingAnalyser::~RecordingAnalyser() {
    lesson_.RemoveObserver(this);
    // Cancel joins the worker before any member is destroyed.
    Cancel();
}

int RecordingAnalyser::AddListener(Listener listener) {
    listeners_.emplace(nextListener_, std::move(listener));
    return nextListener_++;
}

void RecordingAnalyser::RemoveListener(int id) {
    listeners_.erase(id);
}

void RecordingAnalyser::Notify() {
    // A listener may remove itself while it is told.
    std::vector<Listener> listeners;
    // A listener removed by an earlier one in the same round is still called this time.
    for (const auto& [id, listener] : listeners_)
        listeners.push_back(listener);
    for (const Listener& listener : listeners)
        listener();
}

void RecordingAnalyser::AudioChanged() {
    Restart();
}

void RecordingAnalyser::Cancel() {
    // Setting cancel makes RecordingProfile::Analyse stop between blocks. Joining then waits for
    // that, so a new job never overlaps the old one's reading of the bytes.
    if (job_)
        job_->cancel = true;
    if (worker_.joinable())
        worker_.join();
    job_.reset();
}

void RecordingAnalyser::Restart() {
    Cancel();
    // A new serial makes any Finished already posted by an older job return at once.
    ++serial_;
    current_.reset();
    failure_.clear();
    // running_ is false when there is no audio or it is empty; listeners are still told, so they
    // see the cleared result.
    running_ = lesson_.HasAudio() && lesson_.AudioData().GetSize() > 0;
    if (running_) {
        auto job = std::make_shared<Job>();
        job->bytes = std::string_view(lesson_.AudioData().Memory(),
                                      static_cast<size_t>(lesson_.AudioData().GetSize()));
        job->serial = serial_;
        job_ = job;
        worker_ = std::thread([this, job] { Work(job); });
    }
    Notify();
}

void RecordingAnalyser::Work(const std::shared_ptr<Job>& job) {
    Outcome outcome = Analyse(*job);
    // A cancelled job posts nothing; a result it completed is already in the cache through Keep.
    if (job->cancel)
        return;
    // Runs on the owning thread, where the analyser may be gone already.
    post_([this, alive = std::weak_ptr<int>(alive_), serial = job->serial,
           outcome = std::move(outcome)]() mutable {
        if (!alive.expired())
            Finished(serial, std::move(outcome));
    });
}

RecordingAnalyser::Outcome RecordingAnalyser::Analyse(Job& job) {
    Outcome outcome;
    const uint64_t key = Fingerprint(job.bytes);
    outcome.result = Cached(key);
    if (outcome.result)
        return outcome;
    try {
        ByteViewStream stream(job.bytes);
        std::optional<Result> result = RecordingProfile::Analyse(stream, job.cancel);
        // None means the job was cancelled: the outcome stays empty and Work drops it.
        if (!result)
            return outcome;
        ++decodes_;
        outcome.result = std::make_shared<const Result>(std::move(*result));
        Keep(key, outcome.result);
    } catch (const std::exception& error) {
        outcome.failure = error.what();
    }
    return outcome;
}

std::shared_ptr<const RecordingAnalyser::Result> RecordingAnalyser::Cached(uint64_t key) {
    const std::lock_guard lock(cacheMutex_);
    // A hit moves to the front, so the deque is ordered by last use and Keep drops the least
    // recently used entry.
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->first != key)
            continue;
        auto entry = *it;
        cache_.erase(it);
        cache_.push_front(entry);
        return entry.second;
    }
    return nullptr;
}

void RecordingAnalyser::Keep(uint64_t key, std::shared_ptr<const Result> result) {
    const std::lock_guard lock(cacheMutex_);
    cache_.emplace_front(key, std::move(result));
    if (cache_.size() > kCachedRecordings)
        cache_.pop_back();
}

void RecordingAnalyser::Finished(uint64_t serial, Outcome outcome) {
    // A call of an analysis that a newer one replaced.
    if (serial != serial_)
        return;
    // The worker has already posted and is ending; joining it here lets the next Restart assign
    // worker_ again.
    if (worker_.joinable())
        worker_.join();
    job_.reset();
    running_ = false;
    current_ = std::move(outcome.result);
    failure_ = std::move(outcome.failure);
    Notify();
}

} // namespace vorel
