/*
 * Reads and writes one review-table row as a versioned record of a ReviewEntry. LoadFromStream
 * first copies the row's body into Raw. Parse then reads that copy from a memory stream, so a
 * failed parse still leaves every byte at hand. SaveToStream either writes those bytes back
 * untouched or writes the fields in the order Parse reads them. Valid chooses between the two
 * paths, and the store sets it directly before each append.
 */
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
    // Outside a file row there is no body length, so reading goes on until Read returns nothing.
    int64_t left = row ? row->BodyLeft() : std::numeric_limits<int64_t>::max();
    std::array<char, 4096> chunk{};
    while (left > 0) {
        // Each pass reads at most 4096 bytes: with 5000 left it reads 4096, then 904.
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
    // Parsing the copy rather than the stream keeps Raw complete wherever Parse stops.
    Valid = Parse(body);
    // Only a row that parsed drops its bytes, because Raw is what SaveToStream writes back for an
    // invalid row.
    if (Valid)
        Raw.clear();
}

bool ReviewObject::Parse(StreamClass& body) {
    // The entry is reset first, so a failed parse leaves no fields of the previous row behind.
    Entry = ReviewEntry{};
    if (body.ReadLongInt() != kVersion || body.AtEnd())
        return false;
    const uint8_t kind = body.ReadByte();
    Entry.Lesson.Type = static_cast<LessonRef::Kind>(kind);
    Entry.Lesson.Key = body.ReadString();
    Entry.Lesson.Title = body.ReadString();
    const int32_t depth = body.ReadLongInt();
    // The kind is checked only after both strings are read; a kind above 1 names no
    // LessonRef::Kind.
    if (kind > 1 || depth < 1 || depth > kMaxDepth)
        return false;
    SentenceRef& sentence = Entry.Sentence;
    for (int32_t i = 0; i < depth && !body.AtEnd(); ++i)
        sentence.Position.push_back(body.ReadLongInt());
    sentence.StartPos = body.ReadInt64();
    sentence.EndPos = body.ReadInt64();
    sentence.ForeignText = body.ReadString();
    sentence.Description = body.ReadString();
    ReviewState& state = Entry.State;
    state.Stability = body.ReadDouble();
    state.Difficulty = body.ReadDouble();
    state.Reviews = body.ReadLongInt();
    state.Lapses = body.ReadLongInt();
    Entry.Added = body.ReadDouble();
    state.LastReview = body.ReadDouble();
    state.Due = body.ReadDouble();
    // An empty lesson key or a negative review or lapse count rejects the row, and so does any
    // non-finite value checked below.
    if (body.AtEnd() || Entry.Lesson.Key.empty() || state.Reviews < 0 || state.Lapses < 0)
        return false;
    for (const double value :
         {state.Stability, state.Difficulty, Entry.Added, state.LastReview, state.Due})
        if (!std::isfinite(value))
            return false;
    return true;
}

void ReviewObject::SaveToStream(StreamClass& stream) {
    if (!Valid) {
        // Raw holds the bytes LoadFromStream read, so an unreadable or newer row survives a save
        // unchanged.
        stream.Write(Raw.data(), static_cast<int32_t>(Raw.size()));
        return;
    }
    const SentenceRef& sentence = Entry.Sentence;
    const ReviewState& state = Entry.State;
    // The field order here must match Parse field for field; changing one means changing the other
    // and kVersion.
    stream.WriteLongInt(kVersion);
    stream.WriteByte(static_cast<uint8_t>(Entry.Lesson.Type));
    stream.WriteString(Entry.Lesson.Key);
    stream.WriteString(Entry.Lesson.Title);
    stream.WriteLongInt(static_cast<int32_t>(sentence.Position.size()));
    for (const int32_t index : sentence.Position)
        stream.WriteLongInt(index);
    stream.WriteInt64(sentence.StartPos);
    stream.WriteInt64(sentence.EndPos);
    stream.WriteString(sentence.ForeignText);
    stream.WriteString(sentence.Description);
    stream.WriteDouble(state.Stability);
    stream.WriteDouble(state.Difficulty);
    stream.WriteLongInt(state.Reviews);
    stream.WriteLongInt(state.Lapses);
    stream.WriteDouble(Entry.Added);
    stream.WriteDouble(state.LastReview);
    stream.WriteDouble(state.Due);
}

} // namespace vorel
