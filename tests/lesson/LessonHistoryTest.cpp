/*
 * Runs LessonHistory through scripted sequences of record, undo, redo and save marks, and after
 * every step checks the state the caller holds together with the undo, redo and saved flags. Each
 * script starts from the state given to Reset. RunOps replaces its own copy of the current state
 * only when Undo or Redo returns a value. A second test fills a history of depth 3 past its limit.
 */
#include "lesson/LessonHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorel::test {
namespace {

// One operation on the history and what must hold after it.
struct Op {
    char what;           // 'r' record state, 'u' undo, 'y' redo, 's' mark saved, 'm' unsaved
    std::string state;   // for 'r'
    std::string current; // the state the caller has after the operation
    // The values these three flags must have after the operation.
    bool canUndo;
    bool canRedo;
    bool atSaved;
};

void RunOps(LessonHistory& history, const std::vector<Op>& ops) {
    // This equals the value every case passes to Reset, so every expectation starts from "0".
    std::string current = "0";
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const Op& op = ops[i];
        SCOPED_TRACE("step " + std::to_string(i) + " " + op.what + op.state);
        switch (op.what) {
        case 'r':
            history.Record(op.state);
            current = op.state;
            break;
        case 'u':
        case 'y':
            // When there is no step to move to, the optional is empty and the caller's state stays
            // as it was; the repeated 'u' and 'y' rows depend on this.
            if (const auto state = op.what == 'u' ? history.Undo() : history.Redo())
                current = *state;
            break;
        case 's':
            history.MarkSaved();
            break;
        case 'm':
            history.MarkUnsaved();
            break;
        default:
            // An unknown letter is an error in the script itself.
            FAIL();
        }
        EXPECT_EQ(current, op.current);
        EXPECT_EQ(history.CanUndo(), op.canUndo);
        EXPECT_EQ(history.CanRedo(), op.canRedo);
        EXPECT_EQ(history.AtSaved(), op.atSaved);
    }
}

TEST(LessonHistory, SequencesOfStepsUndoRedoAndTheSavedState) {
    struct Case {
        const char* name;
        std::vector<Op> ops;
    };
    // How to read a row: from "b", one 'u' goes back to "a" with both directions open; a second
    // 'u' reaches "0", where AtSaved is true again because the state given to Reset counts as
    // saved.
    const std::vector<Case> cases = {
        {"undo and redo walk the steps; back at the loaded state it is saved",
         {{'r', "a", "a", true, false, false},
          {'r', "b", "b", true, false, false},
          {'u', "", "a", true, true, false},
          {'u', "", "0", false, true, true},
          {'u', "", "0", false, true, true},
          {'y', "", "a", true, true, false},
          {'y', "", "b", true, false, false},
          {'y', "", "b", true, false, false}}},
        {"a new step drops the redo steps",
         {{'r', "a", "a", true, false, false},
          {'u', "", "0", false, true, true},
          {'r', "c", "c", true, false, false},
          {'u', "", "0", false, true, true},
          {'y', "", "c", true, false, false}}},
        {"an unchanged state is no step",
         {{'r', "0", "0", false, false, true},
          {'r', "a", "a", true, false, false},
          {'r', "a", "a", true, false, false},
          {'u', "", "0", false, true, true}}},
        {"a save moves the saved state; undo leaves it",
         {{'r', "a", "a", true, false, false},
          {'s', "", "a", true, false, true},
          {'u', "", "0", false, true, false},
          {'y', "", "a", true, false, true}}},
        {"a saved state among dropped redo steps is gone",
         {{'r', "a", "a", true, false, false},
          {'s', "", "a", true, false, true},
          {'u', "", "0", false, true, false},
          {'r', "a", "a", true, false, false}}},
        {"marked unsaved, even the saved bytes count as modified",
         {{'m', "", "0", false, false, false},
          {'r', "a", "a", true, false, false},
          {'u', "", "0", false, true, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LessonHistory history;
        // Reset sets the loaded state and marks it as saved, which every case's expectations at
        // "0" rely on.
        history.Reset("0");
        RunOps(history, c.ops);
    }
}

TEST(LessonHistory, KeepsAtMostItsDepthAndForgetsAnOldSavedState) {
    // With depth 3, four records push out the oldest entry: three undo steps remain, "0" can no
    // longer be reached, and AtSaved stays false even at the oldest step.
    LessonHistory history(3);
    history.Reset("0");
    for (const char* state : {"1", "2", "3", "4"})
        EXPECT_TRUE(history.Record(state));
    EXPECT_EQ(history.UndoSteps(), 3u);
    // The loaded state fell off the end: nothing gets back to it.
    EXPECT_EQ(*history.Undo(), "3");
    EXPECT_EQ(*history.Undo(), "2");
    EXPECT_EQ(*history.Undo(), "1");
    EXPECT_FALSE(history.Undo().has_value());
    EXPECT_FALSE(history.AtSaved());
    // Reset empties both directions and makes the new state the saved one.
    history.Reset("x");
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_TRUE(history.AtSaved());
}

} // namespace
} // namespace vorel::test
