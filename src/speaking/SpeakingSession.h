#pragma once

#include "speaking/CaptureRun.h"
#include "speaking/PcmClip.h"
#include "speaking/PcmInput.h"
#include "speaking/TakeStore.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vorel {

class AudioInputClass;
class AudioOutputClass;

// Recording the learner's takes of a sentence and playing them against the
// original, on the program's output. While it plays, the output carries the
// session's own input; the lesson's goes back when the session is done.
class SpeakingSession {
public:
    // After: the original plays, then the learner speaks. Shadowing: the
    // learner speaks along while the original plays.
    enum class Mode { After, Shadowing };
    enum class Phase { Idle, Measuring, Recording, Comparing };

    struct Take {
        std::string Path;
        PcmClip Original; // in the lesson's format
        PcmClip Recorded; // mono, at the lesson's rate
    };

    // Recording goes on this long after the sentence's length.
    static constexpr int kMarginMs = 1000;

    SpeakingSession(CaptureDevice& device, AudioOutputClass& output, AudioInputClass& lessonInput,
                    TakeStore& store);
    SpeakingSession(const SpeakingSession&) = delete;
    SpeakingSession& operator=(const SpeakingSession&) = delete;
    ~SpeakingSession();

    void SetMode(Mode mode) { mode_ = mode; }
    Mode CurrentMode() const { return mode_; }
    Phase CurrentPhase() const { return phase_; }
    TakeStore& Store() const { return store_; }

    // Starts a take of the sentence; the first take on a device measures
    // its latency first (a click). Raises Exception when the microphone
    // fails; playback is then left alone.
    void Record(PcmClip original, TakeStore::Sentence sentence);
    // Ends the recording now, keeping what was heard.
    void StopRecording();
    // Plays the original and the sentence's newest take back to back, passes
    // times. Raises Exception when there is no take or it is damaged.
    void Compare(const PcmClip& original, const TakeStore::Sentence& sentence, int passes);
    // The output ended a run (or was stopped): a comparison is over.
    void OutputDone();
    // Abandons whatever runs and gives the output back.
    void Cancel();

    // The measured output-to-microphone latency of the device, in frames at
    // rate; none before the first measurement.
    std::optional<int64_t> LatencyFrames(int rate);
    // Whether the latency came from the device's report (no click heard).
    bool LatencyEstimated();
    // Frames heard of the running take, and how many it will have.
    int64_t TakeProgress() const { return run_.HeardSinceStart() - skip_; }
    int64_t TakeLength() const { return wanted_; }
    // Recording or measuring, but the microphone has delivered nothing yet.
    bool WaitingForMicrophone() const { return run_.WaitingForMicrophone(); }

    // Main thread; a take has been stored.
    std::function<void(const Take&)> OnTake;
    // Main thread; text in local 8-bit encoding.
    std::function<void(const std::string&)> OnFailed;
    std::function<void()> OnPhase;

private:
    struct Latency {
        double Seconds = 0.0;
        bool Estimated = false;
    };

    void SetPhase(Phase phase);
    void MeasureDone();
    void BeginTake();
    void TakeDone(bool early);
    void GiveBackOutput();
    void Fail(const std::string& text);
    void RunFailed(const std::string& text);

    CaptureDevice& device_;
    AudioOutputClass& output_;
    AudioInputClass& lessonInput_;
    TakeStore& store_;
    CaptureRun run_;
    PcmInput input_;
    Mode mode_ = Mode::After;
    Phase phase_ = Phase::Idle;
    PcmClip original_;
    TakeStore::Sentence sentence_;
    int64_t skip_ = 0;
    int64_t wanted_ = 0;
    std::map<std::string, Latency> latencies_;
};

} // namespace vorel
