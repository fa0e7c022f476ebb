/*
 * Maps the learner's answers to at most two OK/Cancel questions onto an UnsavedChoice. The exit
 * and replace variants differ only in the text of the second question.
 */
#include "lesson/UnsavedChanges.h"

#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"

namespace vorel {

UnsavedChoice UnsavedChanges::Ask(std::string_view discardQuestion, bool maySave) {
    if (!maySave) {
        if (Confirm(Local("信息已修改，但你没有修改这个课文的权限。是否另存为本地课程？")))
            return UnsavedChoice::SaveAsLocal;
    } else if (Confirm(Local("信息已修改，是否保存？"))) {
        return UnsavedChoice::Save;
    }
    // Reached only when the first question was cancelled; cancelling this one too keeps the
    // changes.
    return Confirm(discardQuestion) ? UnsavedChoice::Discard : UnsavedChoice::Keep;
}

UnsavedChoice UnsavedChanges::AskBeforeExit(bool maySave) {
    return Ask(Local("未保存，是否仍退出？"), maySave);
}

UnsavedChoice UnsavedChanges::AskBeforeReplace(bool maySave) {
    return Ask(Local("未保存，是否放弃修改并打开其他课程？"), maySave);
}

} // namespace vorel
