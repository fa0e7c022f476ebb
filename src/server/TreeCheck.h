#pragma once

#include <string_view>

namespace vorel {

class LinkTreeClass;

// The client's loaders take garbage for an empty or shorter tree; the server
// accepts a tree file only when it loads completely and writes back to the
// very same bytes.
class TreeCheck {
public:
    // Loads bytes into the empty tree; true when every byte was used.
    static bool LoadExactly(LinkTreeClass& tree, std::string_view bytes);
};

} // namespace vorel
