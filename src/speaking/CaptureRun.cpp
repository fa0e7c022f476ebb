/*
 * Runs one capture. Start resets the kept buffer and opens the microphone, and the first non-empty
 * delivery in Accept queues StartOutput to the main thread. StartOutput reads the device's frame
 * count as the output's start and then plays the input. Accept queues complete once start + skip +
 * wanted frames are kept or the buffer is full, and Finish stops everything and slices out the
 * wanted frames. The mutex guards the buffer and counters shared with the capture thread, and
 * alive_ makes queued calls from an earlier run do nothing.
 */
#include "speaking/CaptureRun.h"

#include "audio/AudioOutputClass.h"
#include "foundation/MainThreadQueue.h"

#include <algorithm>

namespace vorel {

namespace {

// Room for the frames heard before the output's start is known.
constexpr int64_t kPreRollSeconds = 2;

} // namespace

CaptureRun::CaptureRun(CaptureDevice& device, AudioOutputClass& output)
    : device_(device), output_(output) {}

CaptureRun::~CaptureRun() {
    if (running_)
        Finish(false);
}

void CaptureRun::Start(PcmInput& input, int rate, int64_t skip, int64_t wanted,
                       std::function<void()> complete, std::function<void(std::string)> failed) {
    if (running_)
        Finish(true);
    {
        std::lock_guard lock(mutex_);
        heard_.clear();
        // Reserved once: the capture thread never allocates.
        heard_.reserve(static_cast<size_t>(kPreRollSeconds * rate + skip + wanted));
        skip_ = skip;
        wanted_ = wanted;
        completed_ = false;
        complete_ = std::move(complete);
        heardFirst_ = false;
        startFrame_ = -1;
    }
    failed_ = std::move(failed);
    input_ = &input;
    outputStarted_ = false;
    // Each run gets a fresh flag, so lambdas queued by the previous run keep the old one, which
    // Finish already set to false.
    alive_ = std::make_shared<std::atomic<bool>>(true);
    // When the microphone fails, playback is left as it was.
    device_.Start(rate, [this](std::span<const int16_t> samples) { Accept(samples); });
    running_ = true;
}

void CaptureRun::StartOutput() {
    // A device takes a while to open and its first frames may be from any
    // moment of it: the output starts against a clock that runs.
    try {
        output_.Stop(false);
        output_.SetInput(input_);
        outputStarted_ = true;
        // Read before Run so the recorded start is not later than the output's first frame; until
        // this is set, startFrame_ is -1 and Accept cannot complete.
        startFrame_ = device_.FramesNow();
        output_.Run();
    } catch (const std::exception& e) {
        Finish(false);
        if (failed_)
            failed_(e.what());
    }
}

void CaptureRun::Accept(std::span<const int16_t> samples) {
    std::function<void()> complete;
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        first = !heardFirst_ && !samples.empty();
        heardFirst_ = heardFirst_ || first;
        // Frames past the reserved capacity are dropped, so insert never reallocates on the
        // capture thread.
        const size_t room = heard_.capacity() - heard_.size();
        const size_t take = std::min(room, samples.size());
        heard_.insert(heard_.end(), samples.begin(), samples.begin() + static_cast<long>(take));
        const int64_t start = startFrame_.load();
        // Nothing completes before the output's start is known, and completed_ keeps complete from
        // being queued a second time.
        if (completed_ || start < 0)
            complete = nullptr;
        else if (static_cast<int64_t>(heard_.size()) >= start + skip_ + wanted_ ||
                 heard_.size() == heard_.capacity()) {
            completed_ = true;
            complete = complete_;
        }
    }
    // Both callbacks are queued only after the lock is released, and each checks alive_ when it
    // finally runs.
    if (first)
        MainThreadQueue::Queue([alive = alive_, this] {
            if (*alive)
                StartOutput();
        });
    if (complete)
        MainThreadQueue::Queue([alive = alive_, complete] {
            if (*alive)
                complete();
        });
}

std::vector<int16_t> CaptureRun::Finish(bool stopOutput) {
    if (!running_)
        return {};
    running_ = false;
    *alive_ = false;
    device_.Stop();
    if (stopOutput)
        output_.Stop(false);
    std::lock_guard lock(mutex_);
    // A run finished before the output started counts from frame 0. For example, start 3000, skip
    // 2000, wanted 10000 and 12000 heard return frames 5000 to 12000, which is 7000 frames.
    const int64_t start = std::max<int64_t>(startFrame_.load(), 0) + skip_;
    const auto size = static_cast<int64_t>(heard_.size());
    if (start >= size)
        return {};
    const int64_t end = std::min(size, start + wanted_);
    return {heard_.begin() + static_cast<long>(start), heard_.begin() + static_cast<long>(end)};
}

int64_t CaptureRun::HeardSinceStart() const {
    std::lock_guard lock(mutex_);
    const int64_t start = startFrame_.load();
    return start < 0 ? 0 : std::max<int64_t>(static_cast<int64_t>(heard_.size()) - start, 0);
}

} // namespace vorel
