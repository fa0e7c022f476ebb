/*
 * Keeps the lesson's states as written trees in a deque, with the index of the current one and,
 * when reachable, of the saved one. Record cuts off the redo tail and drops the oldest state past
 * the depth, shifting both indices; Undo and Redo only move the current index.
 */
#include "lesson/LessonHistory.h"

namespace vorel {

void LessonHistory::Reset(std::string state) {
    states_.clear();
    states_.push_back(std::move(state));
    current_ = 0;
    saved_ = 0;
}

bool LessonHistory::Record(std::string state) {
    // states_ is never empty: it starts with one string and Reset always leaves one, so current_
    // indexes a real state.
    if (state == states_[current_])
        return false;
    states_.erase(states_.begin() + static_cast<std::ptrdiff_t>(current_) + 1, states_.end());
    // The saved state was among the redo steps: it can no longer be reached.
    if (saved_ && *saved_ > current_)
        saved_.reset();
    states_.push_back(std::move(state));
    ++current_;
    // Depth 2, states A B C at 2, saved 0: recording D gives A B C D, then A goes, current is 2
    // again and saved becomes none.
    if (states_.size() > depth_ + 1) {
        states_.pop_front();
        --current_;
        if (saved_)
            saved_ = *saved_ == 0 ? std::nullopt : std::optional<std::size_t>(*saved_ - 1);
    }
    return true;
}

std::optional<std::string> LessonHistory::Undo() {
    if (!CanUndo())
        return std::nullopt;
    return states_[--current_];
}

std::optional<std::string> LessonHistory::Redo() {
    if (!CanRedo())
        return std::nullopt;
    return states_[++current_];
}

void LessonHistory::MarkUnsaved() {
    if (AtSaved())
        saved_.reset();
}

} // namespace vorel
