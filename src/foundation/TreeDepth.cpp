/*
 * Counts the levels below a node by a depth-first walk over FirstChild, Next and Parent links,
 * without recursion; a leaf gives 0.
 */
#include "foundation/TreeDepth.h"

#include "foundation/LinkTreeClass.h"

#include <algorithm>

namespace vorel {

int32_t TreeDepth::Below(const LinkNode* node) {
    int32_t depth = 0;
    int32_t deepest = 0;
    const LinkNode* current = node;
    while (true) {
        if (current->FirstChild) {
            current = current->FirstChild;
            deepest = std::max(deepest, ++depth);
            continue;
        }
        // Climbs until a sibling exists; reaching node ends the walk, so node's own siblings are
        // never visited.
        while (current != node && !current->Next) {
            current = current->Parent;
            --depth;
        }
        if (current == node)
            return deepest;
        current = current->Next;
    }
}

} // namespace vorel
