#pragma once

#include "objectdb/BaseObjectClass.h"
#include "review/ReviewEntry.h"

#include <cstdint>
#include <string>

namespace vorel {

// One row of the review table: a sentence the learner missed or marked, the
// lesson it belongs to and its review schedule, read into and written from
// the queue's own entry. A table of its own, so that older readers pass it
// by.
class ReviewObject : public BaseObjectClass {
public:
    static const TableEntry& kTable;
    static constexpr int32_t kVersion = 1;
    // A deeper sentence position than this marks a damaged row.
    static constexpr int32_t kMaxDepth = 64;

    ReviewObject();

    // A row that does not read as this version keeps its bytes in Raw and is
    // written back unchanged, so that a later version's row is not lost.
    void LoadFromStream(StreamClass& stream) override;
    void SaveToStream(StreamClass& stream) override;

    ReviewEntry Entry;
    // False when the last row read was damaged or of another version.
    bool Valid = true;
    std::string Raw;

private:
    bool Parse(StreamClass& body);
};

} // namespace vorel
