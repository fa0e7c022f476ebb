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

} // namespace vorel::test
