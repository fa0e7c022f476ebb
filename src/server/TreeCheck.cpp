/*
 * Accepts a tree file only when loading it uses its bytes exactly and saving the loaded tree
 * writes back the same bytes. Load then refuses trees deeper than kMaxDepth.
 */
#include "server/TreeCheck.h"

#include "foundation/LinkTreeClass.h"
#include "foundation/MemoryStreamClass.h"

#include <cstring>
#include <exception>

namespace vorel {

namespace {

bool LoadsExactly(LinkTreeClass& tree, std::string_view bytes) {
    // Input too large for the stream is refused before anything is copied.
    if (bytes.size() > static_cast<size_t>(StreamClass::kMaxSize))
        return false;
    if (bytes.empty())
        return true; // the empty tree writes nothing
    try {
        MemoryStreamClass input;
        input.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        input.SetPosition(0);
        tree.LoadFromStream(input, nullptr);
        if (input.AtEnd() || input.GetPosition() != input.GetSize())
            return false;
        // Saving the loaded tree must give back the input byte for byte; any exception while
        // loading or saving counts as malformed.
        MemoryStreamClass output;
        tree.SaveToStream(output, nullptr);
        return static_cast<size_t>(output.GetSize()) == bytes.size() &&
               std::memcmp(output.Memory(), bytes.data(), bytes.size()) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

TreeCheck::Result TreeCheck::Load(LinkTreeClass& tree, std::string_view bytes) {
    if (!LoadsExactly(tree, bytes))
        return Result::Malformed;
    return LinkTreeClass::SubtreeDepth(tree.Root()) > kMaxDepth ? Result::TooDeep
                                                                : Result::Complete;
}

} // namespace vorel
