#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace vorel {

// The undo and redo steps of a lesson's paragraph tree. Each state is the
// tree written as its repeat-information file, so that an undo brings back
// exactly what was there, bounds moved by the contiguity rules included.
// At most Depth steps back are kept; the oldest go first.
class LessonHistory {
public:
    static constexpr std::size_t kDefaultDepth = 100;

    explicit LessonHistory(std::size_t depth = kDefaultDepth) : depth_(depth) {}

    // Forgets every step; state is the current, saved tree.
    void Reset(std::string state);
    // A change led to state: it becomes the current one, the redo steps go.
    // A state equal to the current one is no step: false.
    bool Record(std::string state);
    bool CanUndo() const { return current_ > 0; }
    bool CanRedo() const { return current_ + 1 < states_.size(); }
    // The state to restore; nothing when there is no step.
    std::optional<std::string> Undo();
    std::optional<std::string> Redo();

    // The current state is what was saved (or loaded).
    void MarkSaved() { saved_ = current_; }
    // The current state is unsaved although it may equal a saved one.
    void MarkUnsaved();
    // Whether the current state is the saved one.
    bool AtSaved() const { return saved_ && *saved_ == current_; }
    std::size_t UndoSteps() const { return current_; }

private:
    std::size_t depth_;
    std::deque<std::string> states_{std::string()};
    std::size_t current_ = 0;
    std::optional<std::size_t> saved_ = 0;
};

} // namespace vorel
