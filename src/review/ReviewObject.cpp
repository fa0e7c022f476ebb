#include "review/ReviewObject.h"

#include "foundation/MemoryStreamClass.h"
#include "foundation/StreamClass.h"

#include "objectdb/FileRowClass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vorel {

const TableEntry& ReviewObject::kTable =
    TableRegistry::Register<ReviewObject>("{3C1F7E52-9A4B-4D6E-8B21-5F0A7C9D2E84}", "复习队列表");

ReviewObject::ReviewObject() : BaseObjectClass(kTable) {}

void ReviewObject::LoadFromStream(StreamClass& stream) {
    Raw.clear();
    // A row of the file ends at its body, not at the end of its page.
    auto* row = dynamic_cast<FileRowClass*>(&stream);
    int64_t left = row ? row->BodyLeft() : std::numeric_limits<int64_t>::max();
    std::array<char, 4096> chunk{};
    while (left > 0) {
        const auto want = static_cast<int32_t>(std::min<int64_t>(left, int64_t(chunk.size())));
        const int32_t got = stream.Read(chunk.data(), want);
        if (got <= 0)
            break;
        Raw.append(chunk.data(), static_cast<size_t>(got));
        left -= got;
    }
    MemoryStreamClass body;
    body.Write(Raw.data(), static_cast<int32_t>(Raw.size()));
    body.SetPosition(0);
    Valid = Parse(body);
    if (Valid)
        Raw.clear();
}

bool ReviewObject::Parse(StreamClass& body) {
    Position.clear();
    if (body.ReadLongInt() != kVersion || body.AtEnd())
        return false;
    LessonKind = body.ReadByte();
    LessonKey = body.ReadString();
    LessonTitle = body.ReadString();
    const int32_t depth = body.ReadLongInt();
    if (LessonKind > 1 || depth < 1 || depth > kMaxDepth)
        return false;
    for (int32_t i = 0; i < depth && !body.AtEnd(); ++i)
        Position.push_back(body.ReadLongInt());
    StartPos = body.ReadInt64();
    EndPos = body.ReadInt64();
    ForeignText = body.ReadString();
    Description = body.ReadString();
    Stability = body.ReadDouble();
    Difficulty = body.ReadDouble();
    Reviews = body.ReadLongInt();
    Lapses = body.ReadLongInt();
    Added = body.ReadDouble();
    LastReview = body.ReadDouble();
    Due = body.ReadDouble();
    if (body.AtEnd() || LessonKey.empty() || Reviews < 0 || Lapses < 0)
        return false;
    for (const double value : {Stability, Difficulty, Added, LastReview, Due})
        if (!std::isfinite(value))
            return false;
    return true;
}

void ReviewObject::SaveToStream(StreamClass& stream) {
    if (!Valid) {
        stream.Write(Raw.data(), static_cast<int32_t>(Raw.size()));
        return;
    }
    stream.WriteLongInt(kVersion);
    stream.WriteByte(LessonKind);
    stream.WriteString(LessonKey);
    stream.WriteString(LessonTitle);
    stream.WriteLongInt(static_cast<int32_t>(Position.size()));
    for (const int32_t index : Position)
        stream.WriteLongInt(index);
    stream.WriteInt64(StartPos);
    stream.WriteInt64(EndPos);
    stream.WriteString(ForeignText);
    stream.WriteString(Description);
    stream.WriteDouble(Stability);
    stream.WriteDouble(Difficulty);
    stream.WriteLongInt(Reviews);
    stream.WriteLongInt(Lapses);
    stream.WriteDouble(Added);
    stream.WriteDouble(LastReview);
    stream.WriteDouble(Due);
}

} // namespace vorel
