/*
 * Moves paragraph bounds through the linked tree so that siblings and their parents keep tiling
 * the recording. Nodes without a record are passed over while the chain continues through them.
 */
#include "lesson/ParagraphBounds.h"

#include "foundation/LinkTreeClass.h"
#include "lesson/InfoListClass1.h"

namespace vorel {

namespace {

// The parent paragraph of node; none for a top-level paragraph (the root
// carries no paragraph).
LinkNode* ParentParagraph(const LinkNode* node) {
    // Only the root has no parent, so a parent that has none is the root and is not returned.
    LinkNode* parent = node ? node->Parent : nullptr;
    return parent && parent->Parent ? parent : nullptr;
}

} // namespace

void ParagraphBounds::SetEndDown(LinkNode* node, int64_t end) {
    for (; node; node = node->LastChild)
        if (InfoRec1* record = InfoListClass1::Record(node))
            record->EndPos = end;
}

void ParagraphBounds::SetStartDown(LinkNode* node, int64_t start) {
    for (; node; node = node->FirstChild)
        if (InfoRec1* record = InfoListClass1::Record(node))
            record->StartPos = start;
}

void ParagraphBounds::PropagateBounds(LinkNode* node, int64_t end, int64_t start) {
    if (!node)
        return;
    // A previous sibling, and the chain of its last children, ends where node now starts.
    if (node->Prev) {
        SetEndDown(node->Prev, start);
    } else if (LinkNode* parent = ParentParagraph(node)) {
        InfoRec1* record = InfoListClass1::Record(parent);
        record->StartPos = start;
        PropagateBounds(parent, record->EndPos, start);
    }
    if (node->Next) {
        // Likewise the next sibling's first-child chain starts at node's end, or a last child
        // moves its parent's end.
        SetStartDown(node->Next, end);
    } else if (LinkNode* parent = ParentParagraph(node)) {
        InfoRec1* record = InfoListClass1::Record(parent);
        record->EndPos = end;
        PropagateBounds(parent, end, record->StartPos);
    }
}

} // namespace vorel
