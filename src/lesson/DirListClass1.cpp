/*
 * Stores a DirRec1 as each node's data, written and read in the order name, description, id, extra
 * bytes. New entries are staged in current_: NewCurrent creates one, the setters fill it, and
 * AddCurrent or InsertCurrent hands it to the tree, which then frees it through FreeData.
 * CatalogPath climbs through parents, and FindLesson searches each top-level subtree in turn.
 */
#include "lesson/DirListClass1.h"

#include "foundation/Exception.h"
#include "foundation/StreamClass.h"
#include "foundation/TextCodec.h"

namespace vorel {

// Deleted here so that the nodes' records still go through this class's FreeData.
DirListClass1::~DirListClass1() {
    DeleteChildren(Root(), true);
}

void DirListClass1::SaveItem(StreamClass& stream, void* item) {
    const auto* record = static_cast<const DirRec1*>(item);
    if (!record)
        return;
    stream.WriteString(record->Name);
    stream.WriteString(record->Description);
    stream.WriteInteger(record->Id);
    stream.WriteBuffer(record->Extra.data(), static_cast<int32_t>(record->Extra.size()));
}

void* DirListClass1::LoadItem(StreamClass& stream) {
    auto record = std::make_unique<DirRec1>();
    record->Name = stream.ReadString();
    record->Description = stream.ReadString();
    record->Id = stream.ReadInteger();
    // Reads exactly the 4 extra bytes, the same size that SaveItem writes.
    stream.ReadBuffer(record->Extra.data(), static_cast<int32_t>(record->Extra.size()));
    return record.release();
}

void DirListClass1::FreeData(LinkNode*, void* item) {
    std::unique_ptr<DirRec1> released(static_cast<DirRec1*>(item));
}

void DirListClass1::NewCurrent() {
    current_ = std::make_unique<DirRec1>();
}

DirRec1& DirListClass1::Current() const {
    if (!current_)
        throw Exception(Local("没有待插入的目录项"));
    return *current_;
}

void DirListClass1::SetCurrentName(std::string_view name) {
    Current().Name = name;
}

void DirListClass1::SetCurrentDescription(std::string_view description) {
    Current().Description = description;
}

void DirListClass1::SetCurrentId(int32_t id) {
    Current().Id = id;
}

int32_t DirListClass1::CurrentId() const {
    return Current().Id;
}

// A null node means the tree did not take the record, so current_ keeps it for a retry or for
// FreeCurrent.
LinkNode* DirListClass1::TakeCurrent(LinkNode* node) {
    // The tree owns the record once a node carries it.
    if (node)
        static_cast<void>(current_.release());
    return node;
}

LinkNode* DirListClass1::AddCurrent(LinkNode* parent) {
    // Current() raises when nothing is staged, before the tree is touched.
    return TakeCurrent(AddChild(parent ? parent : Root(), &Current()));
}

LinkNode* DirListClass1::InsertCurrent(LinkNode* reference, InsertMode mode) {
    if (!reference)
        return nullptr;
    return TakeCurrent(InsertNode(reference, &Current(), mode));
}

// Prepends each name with a separator while climbing, leaves out the root's own name, then cuts
// the trailing separator: a lesson under category A gives "A - lesson".
std::string DirListClass1::CatalogPath(const LinkNode* node) {
    std::string path;
    for (; node && node->Parent; node = node->Parent) {
        const DirRec1* record = Record(node);
        path.insert(0, (record ? record->Name : std::string()) + " - ");
    }
    if (path.size() >= 3)
        path.resize(path.size() - 3);
    return path;
}

LinkNode* DirListClass1::FindLesson(const LinkNode* root, int32_t id) {
    LinkNode* found = nullptr;
    // The root itself is never a lesson.
    for (LinkNode* top = root ? root->FirstChild : nullptr; top && !found; top = top->Next)
        WalkSubtree(top, [&](LinkNode* node, int32_t) {
            const DirRec1* entry = Record(node);
            if (!node->FirstChild && entry && entry->Id == id)
                found = node;
            // Returning false stops the walk at the first match, and the outer loop then ends as
            // well.
            return found == nullptr;
        });
    return found;
}

} // namespace vorel
