#pragma once

#include <string_view>

namespace vorel {

// What to do with unsaved changes before the lesson or the program goes.
// SaveAsLocal: the learner may not save the lesson where it came from, so its
// recording and paragraphs go into a folder of the learner's as a local lesson.
enum class UnsavedChoice { Save, SaveAsLocal, Discard, Keep };

class UnsavedChanges {
public:
    // Asks "信息已修改，是否保存？"; OK saves. Otherwise asks whether to go on
    // without saving (discardQuestion, local text); OK discards, Cancel keeps.
    // Without maySave (no right to save the lesson where it belongs) the first
    // question offers "另存为本地课程" instead; OK answers SaveAsLocal.
    static UnsavedChoice Ask(std::string_view discardQuestion, bool maySave = true);
    // The close handler's second question: "未保存，是否仍退出？".
    static UnsavedChoice AskBeforeExit(bool maySave = true);
    // Before another lesson replaces the current one.
    static UnsavedChoice AskBeforeReplace(bool maySave = true);
};

} // namespace vorel
