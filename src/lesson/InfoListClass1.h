#pragma once

#include "foundation/LinkTreeClass.h"
#include "lesson/InfoRec1.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace vorel {

// The paragraph tree of a lesson. Written with SaveToStream it is the
// repeat-information file: markers of the link tree with one paragraph item
// (description, foreign text, translation, start, end, 4 extra bytes) after
// "B" and after every "C" and "S".
class InfoListClass1 : public LinkTreeClass {
public:
    InfoListClass1() = default;
    ~InfoListClass1() override;

    void* CopyData(LinkNode* node) override;
    void SaveItem(StreamClass& stream, void* item) override;
    void* LoadItem(StreamClass& stream) override;
    void FreeData(LinkNode* node, void* item) override;
    void Visit(LinkNode* node, void* item) override;

    // Appends a paragraph as the last child of parent (null: the root).
    LinkNode* AddParagraph(LinkNode* parent, std::string_view description, int64_t start,
                           int64_t end, std::string_view foreignText, std::string_view translation);
    // Places a paragraph right before or after reference; null without one.
    LinkNode* InsertParagraphBefore(LinkNode* reference, std::string_view description,
                                    int64_t start, int64_t end, std::string_view foreignText,
                                    std::string_view translation);
    LinkNode* InsertParagraphAfter(LinkNode* reference, std::string_view description, int64_t start,
                                   int64_t end, std::string_view foreignText,
                                   std::string_view translation);

    static InfoRec1* Record(const LinkNode* node) { return static_cast<InfoRec1*>(Data(node)); }

private:
    LinkNode* InsertParagraph(LinkNode* reference, InsertMode mode,
                              std::unique_ptr<InfoRec1> record);
};

} // namespace vorel
