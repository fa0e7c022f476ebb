/*
 * Drives recording and comparing of a sentence through its phases. Record first measures the
 * speaker-to-microphone latency with the probe click for a device name not yet known (Measuring).
 * BeginTake then plays the original while the CaptureRun keeps the learner's voice (Recording),
 * and TakeDone saves it through the store and reports it by OnTake. Compare plays the original and
 * the last take back to back (Comparing) until OutputDone. The session borrows the shared output
 * for its own PcmInput, and GiveBackOutput returns it to the lesson's input.
 */
#include "speaking/SpeakingSession.h"

#include "audio/AudioInputClass.h"
#include "audio/AudioOutputClass.h"
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "speaking/LatencyProbe.h"

#include <cmath>

namespace vorel {

SpeakingSession::SpeakingSession(CaptureDevice& device, AudioOutputClass& output,
                                 AudioInputClass& lessonInput, TakeStore& store)
    : device_(device), output_(output), lessonInput_(lessonInput), store_(store),
      run_(device, output) {
    // Latencies loaded from the store were measured, so none of them is marked Estimated.
    for (const auto& [name, seconds] : store_.Latencies())
        latencies_[name] = Latency{seconds, false};
}

SpeakingSession::~SpeakingSession() {
    Cancel();
}

void SpeakingSession::SetPhase(Phase phase) {
    phase_ = phase;
    if (OnPhase)
        OnPhase();
}

std::optional<int64_t> SpeakingSession::LatencyFrames(int rate) {
    // Looked up by the device's current name, so a different speaker or microphone pair gets a new
    // measurement.
    const auto it = latencies_.find(device_.Name());
    if (it == latencies_.end())
        return std::nullopt;
    return std::llround(it->second.Seconds * rate);
}

bool SpeakingSession::LatencyEstimated() {
    const auto it = latencies_.find(device_.Name());
    return it != latencies_.end() && it->second.Estimated;
}

void SpeakingSession::Record(PcmClip original, TakeStore::Sentence sentence) {
    // Calling Record again while recording or measuring acts as a stop.
    if (phase_ == Phase::Recording || phase_ == Phase::Measuring) {
        StopRecording();
        return;
    }
    Cancel();
    if (original.Frames() == 0)
        throw Exception(Local("这个句子没有声音，无法录音"));
    original_ = std::move(original);
    sentence_ = std::move(sentence);
    // Any known latency goes straight to the take, including an estimated one kept only for this
    // session.
    if (LatencyFrames(original_.Rate)) {
        BeginTake();
        return;
    }
    const int rate = original_.Rate;
    input_.SetClips({LatencyProbe::Click(rate, original_.Channels)}, 1);
    skip_ = 0;
    // Skip is 0 because the probe needs everything heard from the output's start on, and Find
    // subtracts the click's offset itself.
    wanted_ = LatencyProbe::ListenFrames(rate);
    try {
        run_.Start(
            input_, rate, 0, wanted_, [this] { MeasureDone(); },
            [this](const std::string& text) { RunFailed(text); });
    } catch (...) {
        GiveBackOutput();
        throw;
    }
    SetPhase(Phase::Measuring);
}

void SpeakingSession::MeasureDone() {
    const int rate = original_.Rate;
    const std::vector<int16_t> heard = run_.Finish(false);
    Latency latency;
    if (const auto found = LatencyProbe::Find(heard, rate)) {
        latency.Seconds = static_cast<double>(*found) / rate;
    } else {
        // When no clear click is heard, falls back on the device's report and marks it Estimated.
        latency.Seconds = static_cast<double>(device_.ReportedLatencyFrames(rate)) / rate;
        latency.Estimated = true;
    }
    latencies_[device_.Name()] = latency;
    // Only a click actually heard is worth keeping: the report is a guess,
    // and next time the speakers may be on.
    if (!latency.Estimated) {
        try {
            store_.SaveLatency(device_.Name(), latency.Seconds);
        } catch (const Exception&) {
            // Measured again next time; the take goes on.
        }
    }
    try {
        BeginTake();
    } catch (const Exception& e) {
        GiveBackOutput();
        SetPhase(Phase::Idle);
        Fail(e.Message());
    }
}

void SpeakingSession::BeginTake() {
    const int rate = original_.Rate;
    const int64_t latency = LatencyFrames(rate).value_or(0);
    const int64_t margin = static_cast<int64_t>(rate) * kMarginMs / 1000;
    input_.SetClips({original_}, 1);
    // The microphone hears the original latency frames late: skipping them
    // lines the take up with what the learner heard.
    skip_ = latency + (mode_ == Mode::After ? original_.Frames() : 0);
    // For example, at 44100 Hz a 3 s original with 0.1 s latency in After mode gives skip 4410 +
    // 132300 = 136710 and wanted 132300 plus the margin frames.
    wanted_ = original_.Frames() + margin;
    try {
        run_.Start(
            input_, rate, skip_, wanted_, [this] { TakeDone(false); },
            [this](const std::string& text) { RunFailed(text); });
    } catch (...) {
        GiveBackOutput();
        SetPhase(Phase::Idle);
        throw;
    }
    SetPhase(Phase::Recording);
}

void SpeakingSession::StopRecording() {
    if (phase_ == Phase::Measuring) {
        run_.Finish(true);
        GiveBackOutput();
        SetPhase(Phase::Idle);
        return;
    }
    if (phase_ == Phase::Recording)
        TakeDone(true);
}

void SpeakingSession::TakeDone(bool early) {
    // A take stopped by the learner also stops the output; after a completed take, GiveBackOutput
    // stops it if it is still playing.
    std::vector<int16_t> samples = run_.Finish(early);
    GiveBackOutput();
    SetPhase(Phase::Idle);
    if (samples.empty()) {
        Fail(Local("没有录到声音"));
        return;
    }
    // The recording is mono at the original's rate, as it was captured.
    Take take{{}, original_, PcmClip{original_.Rate, 1, std::move(samples)}};
    try {
        take.Path = store_.Save(sentence_, take.Recorded);
    } catch (const Exception& e) {
        Fail(e.Message());
        return;
    }
    if (OnTake)
        OnTake(take);
}

void SpeakingSession::Compare(const PcmClip& original, const TakeStore::Sentence& sentence,
                              int passes) {
    // Ignored while a microphone run is active.
    if (phase_ == Phase::Recording || phase_ == Phase::Measuring)
        return;
    std::optional<PcmClip> take = store_.Last(sentence);
    if (!take)
        throw Exception(Local("这个句子还没有录音"));
    if (original.Frames() == 0)
        throw Exception(Local("这个句子没有声音"));
    // The take is converted to the original's format, because PcmInput plays clips of one format
    // only.
    input_.SetClips({original, take->ConvertedTo(original.Rate, original.Channels)}, passes);
    try {
        output_.Stop(false);
        output_.SetInput(&input_);
        output_.Run();
    } catch (...) {
        GiveBackOutput();
        throw;
    }
    SetPhase(Phase::Comparing);
}

void SpeakingSession::OutputDone() {
    if (phase_ != Phase::Comparing)
        return;
    GiveBackOutput();
    SetPhase(Phase::Idle);
}

void SpeakingSession::Cancel() {
    if (run_.Running())
        run_.Finish(true);
    // Only comparing plays without a run; when a run was active, its Finish already stopped the
    // output.
    if (phase_ == Phase::Comparing)
        output_.Stop(false);
    GiveBackOutput();
    if (phase_ != Phase::Idle)
        SetPhase(Phase::Idle);
}

void SpeakingSession::GiveBackOutput() {
    // Leaves the output alone when it is not playing the session's own input.
    if (output_.Input() != &input_)
        return;
    if (output_.Status() != AudioStatus::Idle)
        output_.Stop(false);
    try {
        output_.SetInput(&lessonInput_);
    } catch (const Exception&) {
        // No lesson audio to give back: the next lesson attaches its own.
        output_.SetInput(nullptr);
    }
}

void SpeakingSession::RunFailed(const std::string& text) {
    GiveBackOutput();
    SetPhase(Phase::Idle);
    Fail(text);
}

void SpeakingSession::Fail(const std::string& text) {
    if (OnFailed)
        OnFailed(text);
}

} // namespace vorel
