#pragma once

#include "foundation/MemoryStreamClass.h"
#include "lesson/InfoListClass1.h"

#include <string>

namespace vorel::test {

// Loads a lesson of depth paragraphs, each the only child of the one before,
// the deepest with foreign text bottomText. Loaded from file bytes, because
// adding one paragraph under another counts up the whole chain.
inline void LoadDeepLesson(InfoListClass1& lesson, int depth, const std::string& bottomText) {
    MemoryStreamClass bytes;
    for (int i = 0; i < depth; ++i) {
        bytes.WriteByte(i == 0 ? LinkTreeClass::kBegin : LinkTreeClass::kChild);
        InfoRec1 record;
        record.Description = std::to_string(i);
        record.ForeignText = i + 1 == depth ? bottomText : std::string("level");
        record.StartPos = i;
        record.EndPos = i + 1;
        lesson.SaveItem(bytes, &record);
    }
    for (int i = 0; i < depth; ++i)
        bytes.WriteByte(LinkTreeClass::kUp);
    bytes.WriteByte(LinkTreeClass::kEnd);
    bytes.SeekTo(0);
    lesson.LoadFromStream(bytes, nullptr);
}

} // namespace vorel::test
