/*
 * Owns no audio: it holds the one input and output it was given and turns user commands into calls
 * on the output, decided by the output's Status. Each call that changes the output then updates
 * the button state and calls Changed, so the window hears about it. The view's focus arrives
 * through the Focus callbacks; while they are unset, Play and PlayNeighbour do nothing.
 */
#include "lesson/PlaybackController.h"

#include "audio/AudioOutputClass.h"
#include "audio/AudioStreamedInput.h"
#include "lesson/InfoListClass1.h"

namespace vorel {

PlaybackController::PlaybackController(AudioStreamedInput& audioIn, AudioOutputClass& audioOut)
    : audioIn_(audioIn), audioOut_(audioOut) {}

void PlaybackController::Changed() {
    if (changed_)
        changed_();
}

void PlaybackController::PlayParagraph(const LinkNode* node, AudioStreamedInput& audioIn,
                                       AudioOutputClass& audioOut) {
    const InfoRec1* record = InfoListClass1::Record(node);
    if (!record)
        return;
    // The output is stopped before the new range is written, so a run never continues with bounds
    // changed under it.
    audioOut.Stop(false);
    audioIn.StartTime = record->StartPos;
    audioIn.EndTime = record->EndPos;
    audioOut.Run();
}

void PlaybackController::Play() {
    // Without a focused paragraph nothing happens, whether the output is idle or paused.
    LinkNode* node = focus_.Focused ? focus_.Focused() : nullptr;
    if (!node)
        return;
    switch (audioOut_.Status()) {
    case AudioStatus::Idle:
        // The output may still carry another input (a take just compared).
        if (audioOut_.Input() && audioOut_.Input() != &audioIn_)
            audioOut_.SetInput(&audioIn_);
        PlayParagraph(node, audioIn_, audioOut_);
        break;
    case AudioStatus::Paused:
        audioOut_.Resume();
        break;
    case AudioStatus::Playing:
        // Already playing: the buttons are left as they are and no change is reported.
        return;
    }
    buttons_.Started();
    Changed();
}

void PlaybackController::PlayRange(int64_t start, int64_t end) {
    audioOut_.Stop(false);
    audioIn_.StartTime = start;
    audioIn_.EndTime = end;
    audioOut_.Run();
    buttons_.Started();
    Changed();
}

void PlaybackController::Pause() {
    if (audioOut_.Status() != AudioStatus::Playing)
        return;
    audioOut_.Pause();
    buttons_.Paused();
    Changed();
}

void PlaybackController::Stop() {
    if (audioOut_.Status() == AudioStatus::Idle)
        return;
    audioOut_.Stop(false);
    buttons_.Stopped();
    Changed();
}

void PlaybackController::PlayPause() {
    // The choice follows the button state, which Done and Resync keep in step with the output.
    if (buttons_.PauseEnabled())
        Pause();
    else
        Play();
}

void PlaybackController::PlayFromStart() {
    // Stop leaves the output idle, so Play takes its idle branch and starts the paragraph over
    // instead of resuming.
    Stop();
    Play();
}

void PlaybackController::PlayNeighbour(bool forward) {
    // The focus is moved first; when there is no neighbour, whatever plays keeps playing.
    if (!focus_.Step || !focus_.Step(forward))
        return;
    Stop();
    Play();
}

void PlaybackController::Done() {
    buttons_.Stopped();
    Changed();
}

void PlaybackController::SetPlayEnabled(bool enabled) {
    buttons_.SetPlayEnabled(enabled);
    Changed();
}

// Stopped, Paused and Started also set whether play is enabled, so that flag follows the output's
// state as well.
void PlaybackController::Resync() {
    switch (audioOut_.Status()) {
    case AudioStatus::Idle:
        buttons_.Stopped();
        break;
    case AudioStatus::Paused:
        buttons_.Paused();
        break;
    case AudioStatus::Playing:
        buttons_.Started();
        break;
    }
    Changed();
}

} // namespace vorel
