#pragma once

namespace vorel {

// The main window's play, pause and stop buttons through a playback:
// idle = play only; playing = pause and stop; paused = play ("继续播放")
// and stop. Whether play is enabled while idle also follows the lesson
// view's focus.
class PlaybackButtons {
public:
    enum class State { Idle, Playing, Paused };

    State Current() const { return state_; }
    bool PlayEnabled() const { return playEnabled_; }
    bool PauseEnabled() const { return state_ == State::Playing; }
    bool StopEnabled() const { return state_ != State::Idle; }
    // The play button's hint says "继续播放" while paused.
    bool ResumeHint() const { return state_ == State::Paused; }

    // A run started or resumed.
    void Started() { Set(State::Playing, false); }
    void Paused() { Set(State::Paused, true); }
    // Stopped by the user or ended by itself.
    void Stopped() { Set(State::Idle, true); }
    // The lesson view gained or lost its focused paragraph.
    void SetPlayEnabled(bool enabled) { playEnabled_ = enabled; }

private:
    void Set(State state, bool playEnabled) {
        state_ = state;
        playEnabled_ = playEnabled;
    }

    State state_ = State::Idle;
    bool playEnabled_ = false;
};

} // namespace vorel
