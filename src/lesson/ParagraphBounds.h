#pragma once

#include <cstdint>

namespace vorel {

struct LinkNode;

// Keeps a lesson's paragraphs tiling the recording level by level: a
// paragraph starts where its previous sibling ends, a first child starts
// where its parent starts and a last child ends where its parent ends.
class ParagraphBounds {
public:
    // Gives node and the chain of its last children the end.
    static void SetEndDown(LinkNode* node, int64_t end);
    // Gives node and the chain of its first children the start.
    static void SetStartDown(LinkNode* node, int64_t start);
    // After node got the bounds [start, end): moves its neighbours, and its
    // parents when it is a first or last child, so that the tiling holds.
    static void PropagateBounds(LinkNode* node, int64_t end, int64_t start);
};

} // namespace vorel
