#pragma once

#include "foundation/LinkTreeClass.h"
#include "lesson/DirRec1.h"

#include <memory>
#include <string>
#include <string_view>

namespace vorel {

// The catalog tree. Written with SaveToStream it is the catalog as the
// server keeps it: markers of the link tree with one entry item (name,
// description, 32-bit id, 4 extra bytes) after "B" and after every "C" and "S".
class DirListClass1 : public LinkTreeClass {
public:
    DirListClass1() = default;
    ~DirListClass1() override;

    void SaveItem(StreamClass& stream, void* item) override;
    void* LoadItem(StreamClass& stream) override;
    void FreeData(LinkNode* node, void* item) override;

    // The staging entry that the next AddCurrent or InsertCurrent takes over.
    void NewCurrent();
    bool HasCurrent() const { return current_ != nullptr; }
    void SetCurrentName(std::string_view name);
    void SetCurrentDescription(std::string_view description);
    void SetCurrentId(int32_t id);
    int32_t CurrentId() const;
    // Adds Current as the last child of parent (null: the top level).
    LinkNode* AddCurrent(LinkNode* parent);
    // Places Current before or after reference.
    LinkNode* InsertCurrent(LinkNode* reference, InsertMode mode);
    void FreeCurrent() { current_.reset(); }

    static DirRec1* Record(const LinkNode* node) { return static_cast<DirRec1*>(Data(node)); }

    // The entry's names from the top level down, joined by " - ".
    static std::string CatalogPath(const LinkNode* node);
    // The first lesson entry (one without children) with the id below root,
    // in the catalog's order; null when there is none. Iterative: the tree
    // came from the server.
    static LinkNode* FindLesson(const LinkNode* root, int32_t id);

private:
    DirRec1& Current() const;
    LinkNode* TakeCurrent(LinkNode* node);

    std::unique_ptr<DirRec1> current_;
};

} // namespace vorel
