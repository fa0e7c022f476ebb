#pragma once

#include "objectdb/BaseObjectClass.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorel {

// The one row of the last-lesson table: the lesson the learner had open when
// the program ended (a local lesson's *.info path or a catalog lesson's id)
// and where the focus was in its paragraph tree. A table of its own, so
// that older readers pass it by.
class LastLessonObject : public BaseObjectClass {
public:
    static const TableEntry& kTable;
    static constexpr int32_t kVersion = 1;
    // Deeper focus paths mark a damaged row.
    static constexpr int32_t kMaxFocusDepth = 256;
    static constexpr uint8_t kLocal = 1;
    static constexpr uint8_t kCatalog = 2;

    LastLessonObject();

    void LoadFromStream(StreamClass& stream) override;
    void SaveToStream(StreamClass& stream) override;

    uint8_t Kind = 0;
    // The *.info path in the file system's bytes, or the catalog id.
    std::string Place;
    // Child numbers from the top of the tree down to the focused paragraph.
    std::vector<int32_t> Focus;
    // False when the last row read was of another version or damaged.
    bool Valid = true;
};

} // namespace vorel
