/*
 * Registers the practice table and writes its single row in this order: version, tempo, ladder
 * flag, step count and steps, pause mode, pause milliseconds, pause percent, then a time-column
 * byte. LoadFromStream reads in the same order. It sets Valid false on a version mismatch, on a
 * step count out of range, or when the stream ends right after the pause fields.
 */
#include "shell/PracticeObject.h"

#include "foundation/StreamClass.h"

namespace vorel {

const TableEntry& PracticeObject::kTable =
    TableRegistry::Register<PracticeObject>("{70869A71-6FB7-4594-983F-928F24C1A6C6}", "练习设置表");

PracticeObject::PracticeObject() : BaseObjectClass(kTable) {}

void PracticeObject::LoadFromStream(StreamClass& stream) {
    // Cleared first, so a rejected row never keeps the steps of an earlier read.
    LadderSteps.clear();
    Valid = stream.ReadLongInt() == kVersion;
    if (!Valid)
        return;
    TempoPercent = stream.ReadLongInt();
    LadderOn = stream.ReadBoolean();
    const int32_t steps = stream.ReadLongInt();
    // A count of 65 or -1 marks the row damaged before any step is read.
    if (steps < 0 || steps > kMaxStoredSteps) {
        Valid = false;
        return;
    }
    for (int32_t i = 0; i < steps && !stream.AtEnd(); ++i)
        LadderSteps.push_back(stream.ReadLongInt());
    PauseMode = stream.ReadByte();
    PauseMs = stream.ReadLongInt();
    PausePercent = stream.ReadLongInt();
    Valid = !stream.AtEnd();
    if (!Valid)
        return;
    // A row may be followed by zero bytes of its block: zero means unset.
    const uint8_t timeColumn = stream.ReadByte();
    // Only the explicit hidden byte 1 hides the column; 0 (an older row's trailing zero) and 2
    // both show it.
    ShowTimeColumn = stream.AtEnd() || timeColumn != kTimeColumnHidden;
}

void PracticeObject::SaveToStream(StreamClass& stream) {
    stream.WriteLongInt(kVersion);
    stream.WriteLongInt(TempoPercent);
    stream.WriteBoolean(LadderOn);
    stream.WriteLongInt(static_cast<int32_t>(LadderSteps.size()));
    for (const int32_t step : LadderSteps)
        stream.WriteLongInt(step);
    stream.WriteByte(PauseMode);
    stream.WriteLongInt(PauseMs);
    stream.WriteLongInt(PausePercent);
    // Always 1 or 2, so it cannot be mistaken for the zero an older row ends with.
    stream.WriteByte(ShowTimeColumn ? kTimeColumnShown : kTimeColumnHidden);
}

} // namespace vorel
