#pragma once

#include "objectdb/BaseObjectClass.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorel {

// One row of the review table: a sentence the learner missed or marked, the
// lesson it belongs to and its review schedule. A table of its own, so that
// older readers pass it by.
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

    uint8_t LessonKind = 0; // 0: catalog id, 1: local *.info path
    std::string LessonKey;
    std::string LessonTitle;
    std::vector<int32_t> Position;
    int64_t StartPos = 0;
    int64_t EndPos = 0;
    std::string ForeignText;
    std::string Description;
    double Stability = 0;
    double Difficulty = 0;
    int32_t Reviews = 0;
    int32_t Lapses = 0;
    double Added = 0;
    double LastReview = 0;
    double Due = 0;
    // False when the last row read was damaged or of another version.
    bool Valid = true;
    std::string Raw;

private:
    bool Parse(StreamClass& body);
};

} // namespace vorel
