#pragma once

#include "foundation/LinkTreeClass.h"
#include "foundation/StreamClass.h"

#include <memory>
#include <string>
#include <vector>

namespace vorel::test {

// A link tree whose items are strings written with WriteString. It records
// the items it releases and visits, in order.
class StringTree : public LinkTreeClass {
public:
    StringTree() { CreateRoot(nullptr); }
    ~StringTree() override { DeleteChildren(Root(), true); }

    LinkNode* Add(LinkNode* parent, const std::string& text) {
        return AddChild(parent, NewItem(text));
    }
    static void* NewItem(const std::string& text) {
        return std::make_unique<std::string>(text).release();
    }
    static std::string Text(const LinkNode* node) {
        const auto* item = static_cast<const std::string*>(Data(node));
        return item ? *item : std::string("<none>");
    }

    void* CopyData(LinkNode* node) override { return NewItem(Text(node)); }
    void SaveItem(StreamClass& stream, void* item) override {
        stream.WriteString(*static_cast<std::string*>(item));
    }
    void* LoadItem(StreamClass& stream) override { return NewItem(stream.ReadString()); }
    void FreeData(LinkNode*, void* item) override {
        std::unique_ptr<std::string> text(static_cast<std::string*>(item));
        released.push_back(*text);
    }
    void Visit(LinkNode* node, void*) override { visited.push_back(Text(node)); }

    std::vector<std::string> released;
    std::vector<std::string> visited;
};

// A chain of depth nodes "n" as file bytes, each the only child of the one
// before; the stream is left at its start.
inline void WriteChain(StreamClass& stream, int depth) {
    stream.WriteByte(LinkTreeClass::kBegin);
    stream.WriteString("n");
    for (int i = 1; i < depth; ++i) {
        stream.WriteByte(LinkTreeClass::kChild);
        stream.WriteString("n");
    }
    for (int i = 0; i < depth; ++i)
        stream.WriteByte(LinkTreeClass::kUp);
    stream.WriteByte(LinkTreeClass::kEnd);
    stream.SeekTo(0);
}

// Root with children A and B; A with children A1 and A2.
struct ExampleTree {
    StringTree tree;
    LinkNode* a = tree.Add(nullptr, "A");
    LinkNode* a1 = tree.Add(a, "A1");
    LinkNode* a2 = tree.Add(a, "A2");
    LinkNode* b = tree.Add(nullptr, "B");
};

} // namespace vorel::test
