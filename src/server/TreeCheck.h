#pragma once

#include "foundation/LinkTreeClass.h"

#include <cstdint>
#include <string_view>

namespace vorel {

class LinkTreeClass;

// The client's loaders take garbage for an empty or shorter tree; the server
// accepts a tree file only when it loads completely and writes back to the
// very same bytes. Trees from outside are walked without recursion, and one
// deeper than the client shows is refused: a chain of a million levels must
// not cost more than its bytes.
class TreeCheck {
public:
    // Levels the catalog view accepts; deeper files are refused on upload.
    static constexpr int32_t kMaxDepth = LinkTreeClass::kMaxDepth;

    enum class Result { Complete, Malformed, TooDeep };

    // Loads bytes into the empty tree: Complete when every byte was used
    // and no node lies more than kMaxDepth levels below the root.
    static Result Load(LinkTreeClass& tree, std::string_view bytes);
};

} // namespace vorel
