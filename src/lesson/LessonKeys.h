#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vorel {

// What a key does in the lesson view.
enum class LessonKeyAction {
    MoveUp,
    MoveDown,
    Collapse,
    Expand,
    ExpandAll,
    PlayFromStart,
    PlayPause,
    Slower,
    Faster,
    Edit,
    NewAfter,
    NewBefore,
    NewChild,
    Delete,
    Undo,
    Redo,
    MarkHard, // puts the sentence into the review queue
    RecordTake,
    CompareTake,
    Menu, // the right button, listed in the help only
};

// The lesson view's keys: one row per key, which also gives the key help.
// A new key is one row here.
class LessonKeys {
public:
    enum class Shift { Any, Without, With };
    struct Row {
        char key; // lower-case letter, ' ', '\r' (Return and Enter), '[' or ']'; 0: no key
        Shift shift;
        LessonKeyAction action;
        bool needsFocus;        // without a focused paragraph the key does nothing
        std::string_view label; // in the help; empty: not listed
        std::string_view help;
    };

    static std::span<const Row> Table();
    // The row for a key typed without Ctrl, Alt or Meta; null for none.
    static const Row* Find(char key, bool shift);
    // The keys typed with Ctrl (and without Alt or Meta): undo and redo.
    static std::span<const Row> CtrlTable();
    static const Row* FindWithCtrl(char key, bool shift);
    // "label：help" lines in table order (UTF-8).
    static std::string HelpText();
};

} // namespace vorel
