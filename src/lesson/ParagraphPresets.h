#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorel {

struct InfoRec1;
struct LinkNode;

enum class NewParagraphMode { Child, Before, After };

// What the editor shows for a new paragraph.
struct ParagraphPreset {
    int64_t Start = 0;
    int64_t End = 0;
    std::string Description;
};

// The editing decisions of the lesson view that need no window.
class ParagraphPresets {
public:
    // A child is preset to this length (4 s).
    static constexpr int64_t kChildLength = 40'000'000;

    // 'Lesson 9' gives 'Lesson 10', 'Part 3 a' gives 'Part 4'; empty for an
    // empty text or one that starts with a digit; the text itself when it
    // has no digit. A digit run beyond a 32-bit number raises '"%s"无效整数'.
    static std::string NumberedSuccessor(std::string_view description);

    // The number one lower: 'Lesson 10' gives 'Lesson 9', 'Part 3 a' gives
    // 'Part 2'; a number 0 has none, so only the text before it stays. Empty,
    // unchanged and failing like NumberedSuccessor.
    static std::string NumberedPredecessor(std::string_view description);

    // After reference: the reference's length placed after its end, with
    // the numbered successor of its description. Before reference: the
    // reference's length ending at its start, not starting before the
    // previous sibling's end, the parent's start or 0, with the numbered
    // predecessor. Child of reference: its start and 4 s. Child without
    // reference: the whole recording of duration.
    static ParagraphPreset For(NewParagraphMode mode, const LinkNode* reference, int64_t duration);

    // The row to focus after node is deleted: the next sibling, else the
    // previous one, else the parent paragraph; none at the top level.
    static LinkNode* FocusAfterDelete(const LinkNode* node);
};

} // namespace vorel
