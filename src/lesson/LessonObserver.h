#pragma once

#include <cstdint>

namespace vorel {

struct LinkNode;

// Told about every change of a lesson document, before and after it, so that
// an item model can bracket the change (the document makes no change of its
// paragraph tree without these calls). Every call has an empty default: an
// observer overrides what it shows.
class LessonObserver {
public:
    virtual ~LessonObserver() = default;
    // The whole paragraph tree is replaced.
    virtual void BeginReset() {}
    virtual void EndReset() {}
    // A paragraph appears at row under parent (null: the top level).
    virtual void BeginInsert(LinkNode* parent, int32_t row) {
        static_cast<void>(parent);
        static_cast<void>(row);
    }
    virtual void EndInsert() {}
    // node goes with its subtree.
    virtual void BeginRemove(LinkNode* node) { static_cast<void>(node); }
    virtual void EndRemove() {}
    // The paragraph's times or texts changed.
    virtual void ParagraphChanged(LinkNode* node) { static_cast<void>(node); }
    virtual void ColumnFlagsChanged() {}
    // The lesson's name changed (another lesson, or none).
    virtual void NameChanged() {}
    // The recording was let go of (tell: before its bytes change) or a new
    // one is in place.
    virtual void AudioChanged() {}
};

} // namespace vorel
