/*
 * Runs uploaded lesson files through the program's own readers. Repeat information is loaded into
 * an InfoListClass1 tree by TreeCheck, and audio is opened by the decoder that DecoderChoice
 * picks.
 */
#include "server/LessonFileCheck.h"

#include "foundation/MemoryStreamClass.h"
#include "lesson/InfoListClass1.h"
#include "media/DecoderChoice.h"
#include "server/TreeCheck.h"

#include <exception>
#include <memory>

namespace vorel {

TreeCheck::Result LessonFileCheck::CheckInfo(std::string_view bytes) {
    InfoListClass1 tree;
    return TreeCheck::Load(tree, bytes);
}

bool LessonFileCheck::IsPlayableAudio(std::string_view bytes) {
    // Empty input is refused here, and so is input longer than a stream may hold, which also keeps
    // the int32_t cast below within range.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(StreamClass::kMaxSize))
        return false;
    try {
        // The decoder only reads: let it read the upload where it is.
        MemoryStreamClass source;
        source.SetPointer(const_cast<char*>(bytes.data()), static_cast<int32_t>(bytes.size()));
        // Audio counts as playable only when a decoder opens and reports at least one frame; any
        // exception from opening or reading also means no.
        const std::unique_ptr<Decoder> decoder = DecoderChoice::Open(source);
        return decoder && decoder->LengthFrames() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace vorel
