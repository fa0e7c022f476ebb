#include "lesson/UnsavedChanges.h"

#include "foundation/MessageHelpers.h"
#include "foundation/TextCodec.h"

namespace vorel {

UnsavedChoice UnsavedChanges::Ask(std::string_view discardQuestion) {
    if (Confirm(Local("信息已修改，是否保存？")))
        return UnsavedChoice::Save;
    return Confirm(discardQuestion) ? UnsavedChoice::Discard : UnsavedChoice::Keep;
}

UnsavedChoice UnsavedChanges::AskBeforeExit() {
    return Ask(Local("未保存，是否仍退出？"));
}

UnsavedChoice UnsavedChanges::AskBeforeReplace() {
    return Ask(Local("未保存，是否放弃修改并打开其他课程？"));
}

} // namespace vorel
