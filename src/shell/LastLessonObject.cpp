/*
 * Registers the last-lesson table and writes its one row as version, kind byte, place string,
 * focus count and that many steps. LoadFromStream reads them back in the same order and marks the
 * row invalid on a version mismatch, a bad kind or count, or an empty place.
 */
#include "shell/LastLessonObject.h"

#include "foundation/StreamClass.h"

namespace vorel {

const TableEntry& LastLessonObject::kTable = TableRegistry::Register<LastLessonObject>(
    "{DC58237F-C76A-4B58-9D3C-E55E6087BC5D}", "上次课程表");

LastLessonObject::LastLessonObject() : BaseObjectClass(kTable) {}

void LastLessonObject::LoadFromStream(StreamClass& stream) {
    // Cleared first, so a rejected row never keeps the steps of an earlier read.
    Focus.clear();
    Valid = stream.ReadLongInt() == kVersion;
    if (!Valid)
        return;
    Kind = stream.ReadByte();
    Place = stream.ReadString();
    const int32_t depth = stream.ReadLongInt();
    // Checked before the loop, so a damaged count such as 1000 (over 256) cannot drive a long
    // read; any kind other than 1 or 2 is rejected too.
    if (depth < 0 || depth > kMaxFocusDepth || (Kind != kLocal && Kind != kCatalog)) {
        Valid = false;
        return;
    }
    // Stops at the stream's end instead of reading past it.
    for (int32_t i = 0; i < depth && !stream.AtEnd(); ++i)
        Focus.push_back(stream.ReadLongInt());
    Valid = !stream.AtEnd() && !Place.empty();
}

void LastLessonObject::SaveToStream(StreamClass& stream) {
    stream.WriteLongInt(kVersion);
    stream.WriteByte(Kind);
    stream.WriteString(Place);
    // The count goes before the steps, matching the order LoadFromStream reads.
    stream.WriteLongInt(static_cast<int32_t>(Focus.size()));
    for (const int32_t step : Focus)
        stream.WriteLongInt(step);
}

} // namespace vorel
