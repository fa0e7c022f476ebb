/*
 * Checks how InfoListClass1 writes its paragraph tree to a byte stream and reads it back, and how
 * its insert, copy and walk calls behave. Save and Load wrap SaveToStream and LoadFromStream
 * around a memory stream. Shape flattens a tree into one string, so a single comparison covers
 * both order and nesting. The tests cover exact round trips, the marker sequence a nested tree
 * produces, opaque Extra bytes and length-prefixed strings. They also cover input that is empty,
 * has the wrong first byte, is cut short or claims an impossible length, and end with a tree built
 * in memory to check copying and Walk.
 */
#include "lesson/InfoListClass1.h"
#include "AudioTestSupport.h"
#include "foundation/MemoryStreamClass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorel::test {
namespace {

// Copies the whole memory stream into a vector so tests can compare the saved bytes or index into
// them directly.
std::vector<uint8_t> Save(InfoListClass1& tree) {
    MemoryStreamClass stream;
    tree.SaveToStream(stream, nullptr);
    const auto* p = reinterpret_cast<const uint8_t*>(stream.Memory());
    return {p, p + stream.GetSize()};
}

void Load(InfoListClass1& tree, const std::vector<uint8_t>& bytes) {
    // Empties the tree first, so every paragraph found afterwards came from these bytes; some
    // tests reuse a tree that already holds a paragraph.
    tree.DeleteChildren(tree.Root(), true);
    auto stream = StreamOf(bytes);
    tree.LoadFromStream(*stream, nullptr);
}

// Descriptions in pre-order, with "(" and ")" around children.
std::string Shape(const LinkNode* node) {
    std::string out;
    // Recurses only into nodes that have children, so a leaf adds just its description and a
    // space. For P(P1 P2) Q(Q1 Q2) this yields "P(P1 P2 ) Q(Q1 Q2 ) ", and the space after each
    // ")" comes from the parent's own loop.
    for (const LinkNode* n = node->FirstChild; n; n = n->Next) {
        out += InfoListClass1::Record(n)->Description;
        if (n->FirstChild) {
            out += '(';
            out += Shape(n);
            out += ')';
        }
        out += " ";
    }
    return out;
}

// One paragraph "1", empty texts, 0 to 1 s, Extra zero.
const std::vector<uint8_t> kOneParagraph = {0x42,                         // B
                                            0x01, 0x00, 0x00, 0x00, 0x31, // description "1"
                                            0x00, 0x00, 0x00, 0x00,       // foreign text
                                            0x00, 0x00, 0x00, 0x00,       // translation
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // start
                                            0x80, 0x96, 0x98, 0x00, 0x00, 0x00, 0x00, 0x00, // end
                                            0x00, 0x00, 0x00, 0x00,                         // extra
                                            0x55, 0x45};                                    // U E

// Loads the hand-written bytes, checks the decoded fields and saves them unchanged. It then shows
// that AddParagraph with the same values produces identical bytes, so the layout does not depend
// on how the tree was built.
TEST(InfoFile, TheOneParagraphExampleRoundTripsByteForByte) {
    InfoListClass1 tree;
    Load(tree, kOneParagraph);
    const InfoRec1* record = InfoListClass1::Record(tree.Root()->FirstChild);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Description, "1");
    EXPECT_EQ(record->StartPos, 0);
    EXPECT_EQ(record->EndPos, 10'000'000);
    EXPECT_EQ(Save(tree), kOneParagraph);

    InfoListClass1 built;
    built.AddParagraph(nullptr, "1", 0, 10'000'000, "", "");
    EXPECT_EQ(Save(built), kOneParagraph);
}

// Two top-level paragraphs with two children each. The loop below reads the saved file by hand,
// not through LoadFromStream, so the marker order itself is checked.
TEST(InfoFile, SectionsWithSentencesSaveInPreOrderWithMarkers) {
    InfoListClass1 tree;
    LinkNode* p = tree.AddParagraph(nullptr, "P", 0, 40, "", "");
    tree.AddParagraph(p, "P1", 0, 20, "", "");
    tree.AddParagraph(p, "P2", 20, 40, "", "");
    LinkNode* q = tree.AddParagraph(nullptr, "Q", 40, 80, "", "");
    tree.AddParagraph(q, "Q1", 40, 60, "", "");
    tree.AddParagraph(q, "Q2", 60, 80, "", "");
    const auto bytes = Save(tree);
    // Walk the file: markers and the descriptions of the items after them.
    std::string sequence;
    auto stream = StreamOf(bytes);
    InfoListClass1 reader;
    // The end check follows the read, so the final marker E is still appended; the loop stops on
    // the read that finds no byte.
    while (true) {
        const uint8_t marker = stream->ReadByte();
        if (stream->AtEnd())
            break;
        sequence += static_cast<char>(marker);
        // Only these three markers are followed by an item. LoadItem consumes its fields so the
        // next ReadByte lands on the next marker, and FreeData releases what LoadItem returned.
        if (marker == 'B' || marker == 'C' || marker == 'S') {
            void* item = reader.LoadItem(*stream);
            sequence += '[';
            sequence += static_cast<InfoRec1*>(item)->Description;
            sequence += ']';
            reader.FreeData(nullptr, item);
        }
    }
    // In the expected string the top level opens with B, a first child with C and a later sibling
    // with S. One U ends P's children before S[Q], and the two U before E end Q's children and
    // then the top level.
    EXPECT_EQ(sequence, "B[P]C[P1]S[P2]US[Q]C[Q1]S[Q2]UUE");
    InfoListClass1 loaded;
    Load(loaded, bytes);
    // The same bytes rebuild the nesting, and saving that tree reproduces them exactly.
    EXPECT_EQ(Shape(loaded.Root()), "P(P1 P2 ) Q(Q1 Q2 ) ");
    EXPECT_EQ(Save(loaded), bytes);
}

TEST(InfoFile, ExtraBytesSurviveALoadAndSave) {
    auto bytes = kOneParagraph;
    ASSERT_EQ(bytes.size(), 36u);
    // Offset 30 is where Extra sits: 1 marker + 5 for "1" (4-byte length, 1 char) + 4 + 4 for the
    // empty texts + 8 + 8 for start and end = 30. U and E follow at 34 and 35, giving the 36 bytes
    // checked above.
    bytes[30] = 0xDE;
    bytes[31] = 0xAD;
    bytes[32] = 0xBE;
    bytes[33] = 0xEF;
    InfoListClass1 tree;
    Load(tree, bytes);
    EXPECT_EQ(InfoListClass1::Record(tree.Root()->FirstChild)->Extra,
              (std::array<uint8_t, 4>{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(Save(tree), bytes);
}

// The four bytes after the B marker are the description's length: 1000, written low byte first as
// E8 03. The foreign text's prefix then starts at 1 + 4 + 1000 = 1005 and is zero for the empty
// string.
TEST(InfoFile, StringsCarryTheirByteCount) {
    InfoListClass1 tree;
    tree.AddParagraph(nullptr, std::string(1000, 'x'), 1, 2, "", "");
    const auto bytes = Save(tree);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1, bytes.begin() + 5),
              (std::vector<uint8_t>{0xE8, 0x03, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1005, bytes.begin() + 1009),
              (std::vector<uint8_t>{0, 0, 0, 0}));
}

// Saving an empty tree writes nothing at all, not even a B or E marker.
TEST(InfoFile, EmptyTreeIsZeroBytesAndZeroBytesAnEmptyTree) {
    InfoListClass1 tree;
    EXPECT_TRUE(Save(tree).empty());
    // The Load helper removes this paragraph; the check after it shows that zero bytes add none
    // back.
    tree.AddParagraph(nullptr, "x", 0, 0, "", "");
    Load(tree, {});
    EXPECT_EQ(tree.Root()->FirstChild, nullptr);
}

// Replacing only the leading byte makes an otherwise valid file load as an empty tree.
TEST(InfoFile, AFileNotStartingWithBLoadsEmpty) {
    auto bytes = kOneParagraph;
    bytes[0] = 'X';
    InfoListClass1 tree;
    Load(tree, bytes);
    EXPECT_EQ(tree.Root()->FirstChild, nullptr);
}

// Both paragraphs have non-empty texts, so the cut lands inside real data.
TEST(InfoFile, ATruncatedFileKeepsWhatWasRead) {
    InfoListClass1 tree;
    tree.AddParagraph(nullptr, "first", 10, 20, "foreign", "translation");
    tree.AddParagraph(nullptr, "second", 30, 40, "more foreign", "more");
    auto bytes = Save(tree);
    // Cut inside the second paragraph's foreign text.
    const auto first = std::string(bytes.begin(), bytes.end()).find("more foreign");
    // find gives the offset of the text itself, so keeping first + 4 bytes keeps the length prefix
    // and "more" but drops the rest of that string and every field after it.
    bytes.resize(first + 4);
    InfoListClass1 loaded;
    Load(loaded, bytes);
    const LinkNode* a = loaded.Root()->FirstChild;
    ASSERT_NE(a, nullptr);
    // The first paragraph was read completely before the cut, so all its fields are intact.
    EXPECT_EQ(InfoListClass1::Record(a)->ForeignText, "foreign");
    EXPECT_EQ(InfoListClass1::Record(a)->EndPos, 20);
    const LinkNode* b = a->Next;
    ASSERT_NE(b, nullptr);
    // The second paragraph keeps what was read, its description. The fields after the cut stay
    // empty or zero, and no further node is created.
    EXPECT_EQ(InfoListClass1::Record(b)->Description, "second");
    EXPECT_EQ(InfoListClass1::Record(b)->Translation, "");
    EXPECT_EQ(InfoListClass1::Record(b)->StartPos, 0);
    EXPECT_EQ(b->Next, nullptr);
}

// The description's length prefix claims far more than the three bytes that follow. The load keeps
// at most those three bytes and still yields exactly one node.
TEST(InfoFile, AHugeLengthPrefixIsAShortReadNotAnAllocation) {
    std::vector<uint8_t> bytes = {'B', 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'};
    InfoListClass1 tree;
    Load(tree, bytes);
    const LinkNode* node = tree.Root()->FirstChild;
    ASSERT_NE(node, nullptr);
    EXPECT_LE(InfoListClass1::Record(node)->Description.size(), 3u);
    EXPECT_EQ(node->Next, nullptr);
}

// InsertParagraphBefore and InsertParagraphAfter place siblings on either side of middle. Both
// return null when given a null node or the root itself.
TEST(InfoTree, InsertCopyAndVisit) {
    InfoListClass1 tree;
    LinkNode* middle = tree.AddParagraph(nullptr, "2", 20, 30, "f", "t");
    tree.InsertParagraphBefore(middle, "1", 10, 20, "", "");
    LinkNode* last = tree.InsertParagraphAfter(middle, "3", 30, 40, "", "");
    EXPECT_EQ(Shape(tree.Root()), "1 2 3 ");
    EXPECT_EQ(tree.InsertParagraphAfter(nullptr, "x", 0, 0, "", ""), nullptr);
    EXPECT_EQ(tree.InsertParagraphBefore(tree.Root(), "x", 0, 0, "", ""), nullptr);

    // CopyData returns a separate record with every text and bound of the source; FreeData with a
    // null first argument releases it.
    auto* copy = static_cast<InfoRec1*>(tree.CopyData(middle));
    EXPECT_EQ(copy->Description, "2");
    EXPECT_EQ(copy->ForeignText, "f");
    EXPECT_EQ(copy->Translation, "t");
    EXPECT_EQ(copy->StartPos, 20);
    EXPECT_EQ(copy->EndPos, 30);
    tree.FreeData(nullptr, copy);

    // Walk from the root clears DictationEntry on every record it reaches, so both paragraphs lose
    // the pointer set here.
    int entry = 0;
    InfoListClass1::Record(middle)->DictationEntry = &entry;
    InfoListClass1::Record(last)->DictationEntry = &entry;
    tree.Walk(tree.Root());
    EXPECT_EQ(InfoListClass1::Record(middle)->DictationEntry, nullptr);
    EXPECT_EQ(InfoListClass1::Record(last)->DictationEntry, nullptr);
}

} // namespace
} // namespace vorel::test
