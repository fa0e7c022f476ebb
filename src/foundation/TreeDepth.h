#pragma once

#include <cstdint>

namespace vorel {

struct LinkNode;

// How deep a tree from outside may be. Real catalogs and lessons are a few
// levels deep; the views, the server's checks and the local loaders refuse
// anything deeper than kMax, so that a chain of a million levels costs no
// more than its bytes.
class TreeDepth {
public:
    static constexpr int32_t kMax = 64;

    // Levels below node (0 without children), counted without recursion.
    static int32_t Below(const LinkNode* node);
};

} // namespace vorel
