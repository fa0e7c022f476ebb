/*
 * Implements the item hooks that LinkTreeClass calls for a paragraph tree. Each node's data is a
 * heap InfoRec1 owned by the tree: MakeRecord builds it, CopyData copies it, SaveItem and LoadItem
 * write and read it field by field, and FreeData deletes it. The add and insert helpers give the
 * record to the tree and release their unique_ptr only when the tree returned a node, so a refused
 * insert frees the record.
 */
#include "lesson/InfoListClass1.h"

#include "foundation/StreamClass.h"

#include <memory>

namespace vorel {

namespace {

// Leaves DictationEntry null and Extra at four zero bytes, so every record made here, including
// each copy from CopyData, starts without either.
std::unique_ptr<InfoRec1> MakeRecord(std::string_view description, int64_t start, int64_t end,
                                     std::string_view foreignText, std::string_view translation) {
    auto record = std::make_unique<InfoRec1>();
    record->Description = description;
    record->StartPos = start;
    record->EndPos = end;
    record->ForeignText = foreignText;
    record->Translation = translation;
    return record;
}

} // namespace

// Deleting here, while the object is still an InfoListClass1, lets any virtual hook the base class
// calls during the delete reach this class's overrides.
InfoListClass1::~InfoListClass1() {
    DeleteChildren(Root(), true);
}

void* InfoListClass1::CopyData(LinkNode* node) {
    const InfoRec1* source = Record(node);
    if (!source)
        return nullptr;
    return MakeRecord(source->Description, source->StartPos, source->EndPos, source->ForeignText,
                      source->Translation)
        .release();
}

// The order is Description, ForeignText, Translation, StartPos, EndPos, then the four Extra bytes.
// This differs from the struct's field order, and LoadItem must read in exactly this order. A null
// item writes nothing.
void InfoListClass1::SaveItem(StreamClass& stream, void* item) {
    const auto* record = static_cast<const InfoRec1*>(item);
    if (!record)
        return;
    stream.WriteString(record->Description);
    stream.WriteString(record->ForeignText);
    stream.WriteString(record->Translation);
    stream.WriteInt64(record->StartPos);
    stream.WriteInt64(record->EndPos);
    stream.WriteBuffer(record->Extra.data(), static_cast<int32_t>(record->Extra.size()));
}

void* InfoListClass1::LoadItem(StreamClass& stream) {
    auto record = std::make_unique<InfoRec1>();
    record->Description = stream.ReadString();
    record->ForeignText = stream.ReadString();
    record->Translation = stream.ReadString();
    record->StartPos = stream.ReadInt64();
    record->EndPos = stream.ReadInt64();
    // A record that ends right after EndPos, at the very end of the stream, keeps Extra as four
    // zero bytes instead of failing.
    if (!stream.AtEnd())
        stream.ReadBuffer(record->Extra.data(), static_cast<int32_t>(record->Extra.size()));
    return record.release();
}

// The unique_ptr deletes the record when it leaves scope; a null item is a no-op.
void InfoListClass1::FreeData(LinkNode*, void* item) {
    std::unique_ptr<InfoRec1> released(static_cast<InfoRec1*>(item));
}

// Clears the dictation link of each record it is given; a null item is skipped.
void InfoListClass1::Visit(LinkNode*, void* item) {
    if (auto* record = static_cast<InfoRec1*>(item))
        record->DictationEntry = nullptr;
}

LinkNode* InfoListClass1::AddParagraph(LinkNode* parent, std::string_view description,
                                       int64_t start, int64_t end, std::string_view foreignText,
                                       std::string_view translation) {
    auto record = MakeRecord(description, start, end, foreignText, translation);
    // The record is released to the tree only when AddChild returned a node; otherwise the
    // unique_ptr frees it on return.
    LinkNode* node = AddChild(parent ? parent : Root(), record.get());
    if (node)
        record.release();
    return node;
}

LinkNode* InfoListClass1::InsertParagraphBefore(LinkNode* reference, std::string_view description,
                                                int64_t start, int64_t end,
                                                std::string_view foreignText,
                                                std::string_view translation) {
    return InsertParagraph(reference, InsertMode::Before,
                           MakeRecord(description, start, end, foreignText, translation));
}

LinkNode* InfoListClass1::InsertParagraphAfter(LinkNode* reference, std::string_view description,
                                               int64_t start, int64_t end,
                                               std::string_view foreignText,
                                               std::string_view translation) {
    return InsertParagraph(reference, InsertMode::After,
                           MakeRecord(description, start, end, foreignText, translation));
}

LinkNode* InfoListClass1::InsertParagraph(LinkNode* reference, InsertMode mode,
                                          std::unique_ptr<InfoRec1> record) {
    // Without a reference nothing is inserted, and the record still held by the unique_ptr is
    // freed.
    if (!reference)
        return nullptr;
    LinkNode* node = InsertNode(reference, record.get(), mode);
    if (node)
        record.release();
    return node;
}

} // namespace vorel
