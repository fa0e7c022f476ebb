#pragma once

#include <cstdint>

namespace vorel {

struct LinkNode;

// Told about every change of the catalog, before and after it, so that an
// item model can bracket the change (the catalog logic makes no change
// without these calls).
class CatalogObserver {
public:
    virtual ~CatalogObserver() = default;
    virtual void BeginReset() = 0;
    virtual void EndReset() = 0;
    // A new top-level entry at row.
    virtual void BeginInsertTopLevel(int32_t row) = 0;
    virtual void EndInsertTopLevel() = 0;
    // The loaded-lesson mark of node appeared or went.
    virtual void MarkChanged(LinkNode* node) = 0;
};

} // namespace vorel
