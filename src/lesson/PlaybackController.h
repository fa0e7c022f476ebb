#pragma once

#include "lesson/PlaybackButtons.h"

#include <cstdint>
#include <functional>

namespace vorel {

class AudioOutputClass;
class AudioStreamedInput;
struct LinkNode;

// Playback of the lesson view's focused paragraph: the one place that starts,
// pauses, resumes and stops the output for the main window, the lesson view
// and the media keys, and keeps the play, pause and stop rules
// (PlaybackButtons) in step with it.
class PlaybackController {
public:
    // What the controller needs of the lesson view.
    struct Focus {
        std::function<LinkNode*()> Focused;
        // Moves the focus to the next (forward) or previous paragraph; false
        // when there is none.
        std::function<bool(bool forward)> Step;
    };

    PlaybackController(AudioStreamedInput& audioIn, AudioOutputClass& audioOut);
    PlaybackController(const PlaybackController&) = delete;
    PlaybackController& operator=(const PlaybackController&) = delete;

    void SetFocus(Focus focus) { focus_ = std::move(focus); }
    // Called after every change of Buttons().
    void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    const PlaybackButtons& Buttons() const { return buttons_; }
    bool Playing() const { return buttons_.Current() == PlaybackButtons::State::Playing; }

    // Plays one paragraph: waiting stop, the paragraph's range, run. Whatever
    // loop count, tempo and pause the input was last given hold.
    static void PlayParagraph(const LinkNode* node, AudioStreamedInput& audioIn,
                              AudioOutputClass& audioOut);

    // Idle: plays the focused paragraph; paused: resumes; playing: nothing.
    void Play();
    // Plays [start, end) of the recording (100-ns units) whatever plays now,
    // as a click on the waveform asks.
    void PlayRange(int64_t start, int64_t end);
    void Pause();
    void Stop();
    // Pauses while playing, plays otherwise (the media keys' play/pause).
    void PlayPause();
    // Waiting stop, then the focused paragraph from its start.
    void PlayFromStart();
    // The neighbouring paragraph, focused and played from its start.
    void PlayNeighbour(bool forward);
    // The output ended a run by itself.
    void Done();
    // The lesson view gained or lost its focused paragraph.
    void SetPlayEnabled(bool enabled);
    // Someone else used the output (a dictation): take over its state.
    void Resync();

private:
    void Changed();

    AudioStreamedInput& audioIn_;
    AudioOutputClass& audioOut_;
    Focus focus_;
    std::function<void()> changed_;
    PlaybackButtons buttons_;
};

} // namespace vorel
