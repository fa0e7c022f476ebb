#pragma once

#include <string_view>

namespace vorel {

// What to do with unsaved changes before the lesson or the program goes.
enum class UnsavedChoice { Save, Discard, Keep };

class UnsavedChanges {
public:
    // Asks "信息已修改，是否保存？"; OK saves. Otherwise asks whether to go on
    // without saving (discardQuestion, local text); OK discards, Cancel keeps.
    static UnsavedChoice Ask(std::string_view discardQuestion);
    // The close handler's second question: "未保存，是否仍退出？".
    static UnsavedChoice AskBeforeExit();
    // Before another lesson replaces the current one.
    static UnsavedChoice AskBeforeReplace();
};

} // namespace vorel
