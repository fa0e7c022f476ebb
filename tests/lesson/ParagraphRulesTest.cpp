/*
 * Tests the rules for paragraph times and new paragraphs. They cover how changed bounds spread to
 * neighbours, parents and children, how numbered descriptions count up and down, and where a new
 * paragraph is placed. They also cover which paragraph gets focus after a delete, how positions
 * split into minutes, seconds and milliseconds, and which playback buttons are enabled. Bounds
 * writes a whole tree as one line in whole seconds, so each case can state the full tree it
 * expects. Edit makes a change the way the editor does: it sets the record, spreads the change up
 * and sideways, and then pushes the end down to the last children and the start down to the first
 * children.
 */
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "lesson/InfoListClass1.h"
#include "lesson/ParagraphBounds.h"
#include "lesson/ParagraphPresets.h"
#include "lesson/PlaybackButtons.h"
#include "lesson/PositionFields.h"
#include "support/FindParagraph.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vorel::test {
namespace {

// Ten million units per second, the unit of StartPos and EndPos.
constexpr int64_t kSecond = 10'000'000;

// "A[0,10](a1[0,4] a2[4,10]) B[10,20]" in whole seconds.
std::string Bounds(const LinkNode* node) {
    std::string out;
    for (const LinkNode* n = node->FirstChild; n; n = n->Next) {
        const InfoRec1* r = InfoListClass1::Record(n);
        if (!out.empty())
            out += ' ';
        // Integer division drops any fraction of a second; the cases here use whole seconds only.
        out += r->Description + '[' + std::to_string(r->StartPos / kSecond) + ',' +
               std::to_string(r->EndPos / kSecond) + ']';
        if (n->FirstChild)
            out += '(' + Bounds(n) + ')';
    }
    return out;
}

// Two sections with sentences: A[0,10](a1[0,4] a2[4,10]) B[10,20](b1[10,15] b2[15,20]).
void TwoSections(InfoListClass1& tree) {
    LinkNode* a = tree.AddParagraph(nullptr, "A", 0, 10 * kSecond, "", "");
    tree.AddParagraph(a, "a1", 0, 4 * kSecond, "", "");
    tree.AddParagraph(a, "a2", 4 * kSecond, 10 * kSecond, "", "");
    LinkNode* b = tree.AddParagraph(nullptr, "B", 10 * kSecond, 20 * kSecond, "", "");
    tree.AddParagraph(b, "b1", 10 * kSecond, 15 * kSecond, "", "");
    tree.AddParagraph(b, "b2", 15 * kSecond, 20 * kSecond, "", "");
}

// Gives the paragraph new bounds and applies the rule as the editor does.
void Edit(InfoListClass1& tree, const std::string& description, int64_t start, int64_t end) {
    LinkNode* node = FindParagraph(tree.Root(), description);
    // ASSERT in a void helper only returns from the helper, so the case goes on with the tree
    // unchanged and then fails on the comparison.
    ASSERT_NE(node, nullptr);
    InfoListClass1::Record(node)->StartPos = start * kSecond;
    InfoListClass1::Record(node)->EndPos = end * kSecond;
    // The new end is passed before the new start.
    ParagraphBounds::PropagateBounds(node, end * kSecond, start * kSecond);
    // LastChild or FirstChild may be null for a paragraph with no children; the null test below
    // shows that both calls accept it.
    ParagraphBounds::SetEndDown(node->LastChild, end * kSecond);
    ParagraphBounds::SetStartDown(node->FirstChild, start * kSecond);
}

// A named change to the standard tree and the whole tree expected after it.
struct BoundsCase {
    const char* name;
    std::function<void(InfoListClass1&)> change;
    const char* expected;
};

TEST(ParagraphBounds, KeepsParagraphsContiguousLevelByLevel) {
    // Trace of the second case: b1 now starts at 8 s, so B's start moves to 8 s; A comes just
    // before B, so A's end and its last child a2's end move to 8 s as well.
    const std::vector<BoundsCase> cases = {
        {"lengthening a sentence moves the next sentence's start",
         [](InfoListClass1& t) { Edit(t, "a1", 0, 6); },
         "A[0,10](a1[0,6] a2[6,10]) B[10,20](b1[10,15] b2[15,20])"},
        {"a first child's new start moves its section and the section before",
         [](InfoListClass1& t) { Edit(t, "b1", 8, 15); },
         "A[0,8](a1[0,4] a2[4,8]) B[8,20](b1[8,15] b2[15,20])"},
        {"a first child of 4 s shortens its section and moves the next one",
         [](InfoListClass1& t) {
             LinkNode* a2 = FindParagraph(t.Root(), "a2");
             LinkNode* child = t.AddParagraph(a2, "x", 4 * kSecond, 8 * kSecond, "", "");
             // Only x's bounds are spread: a2, its parent, now ends at 8 s, so A ends at 8 s and B
             // and b1 start at 8 s.
             ParagraphBounds::PropagateBounds(child, 8 * kSecond, 4 * kSecond);
         },
         "A[0,8](a1[0,4] a2[4,8](x[4,8])) B[8,20](b1[8,15] b2[15,20])"},
        {"a last child's new end moves its section's end and the next section",
         [](InfoListClass1& t) { Edit(t, "a2", 4, 12); },
         "A[0,12](a1[0,4] a2[4,12]) B[12,20](b1[12,15] b2[15,20])"},
        {"a section's new bounds reach its first and last children",
         [](InfoListClass1& t) { Edit(t, "B", 9, 25); },
         "A[0,9](a1[0,4] a2[4,9]) B[9,25](b1[9,15] b2[15,25])"},
        {"the first top-level paragraph has nothing before it",
         [](InfoListClass1& t) { Edit(t, "A", 1, 10); },
         "A[1,10](a1[1,4] a2[4,10]) B[10,20](b1[10,15] b2[15,20])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InfoListClass1 tree;
        TwoSections(tree);
        c.change(tree);
        EXPECT_EQ(Bounds(tree.Root()), c.expected);
    }
}

TEST(ParagraphBounds, DownwardChainsAndNullNodesAreSafe) {
    InfoListClass1 tree;
    TwoSections(tree);
    // Each of the three calls accepts a null node and changes nothing.
    ParagraphBounds::SetEndDown(nullptr, 1);
    ParagraphBounds::SetStartDown(nullptr, 1);
    ParagraphBounds::PropagateBounds(nullptr, 1, 1);
    // Downward calls set the node itself and then each last or first child below it: B and b2 both
    // end at 30 s, and A and a1 both start at 2 s.
    ParagraphBounds::SetEndDown(FindParagraph(tree.Root(), "B"), 30 * kSecond);
    ParagraphBounds::SetStartDown(FindParagraph(tree.Root(), "A"), 2 * kSecond);
    EXPECT_EQ(Bounds(tree.Root()), "A[2,10](a1[2,4] a2[4,10]) B[10,30](b1[10,15] b2[15,30])");
}

TEST(ParagraphPresets, NumberedSuccessor) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The number in the text counts up and anything after it is dropped ("Part 3 a" gives "Part
    // 4"). Text without digits is kept as it is. A number at the very start gives an empty result.
    // 2147483647 counts up to 2147483648 without wrapping.
    const std::vector<Case> cases = {
        {"Lesson 9", "Lesson 10"},
        {"Part 3 a", "Part 4"},
        {"", ""},
        {"9 lives", ""},
        {"Intro", "Intro"},
        {"S09", "S10"},
        {"x2147483647", "x2147483648"},
        {Local("第1句"), Local("第2")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParagraphPresets::NumberedSuccessor(c.in), c.out) << c.in;

    try {
        // Reading a number above 2147483647 fails, and the message quotes that number.
        ParagraphPresets::NumberedSuccessor("Take 2147483648 b");
        FAIL() << "no conversion error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Local("\"2147483648\"无效整数"));
    }
}

TEST(ParagraphPresets, NumberedPredecessor) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Counting down works the same way in reverse; at zero the number is removed rather than going
    // negative, so "S0" gives "S", while 1 still gives 0.
    const std::vector<Case> cases = {
        {"Lesson 10", "Lesson 9"},
        {"Part 3 a", "Part 2"},
        {"", ""},
        {"9 lives", ""},
        {"Intro", "Intro"},
        {Local("句子1"), Local("句子0")},
        {"S0", "S"},
        {"x2147483647", "x2147483646"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParagraphPresets::NumberedPredecessor(c.in), c.out) << c.in;
    // The same limit on reading numbers applies when counting down.
    EXPECT_THROW(ParagraphPresets::NumberedPredecessor("Take 2147483648"), Exception);
}

TEST(ParagraphPresets, NewParagraphPresets) {
    // Top level: Lesson 9 [10, 12.5), then inside section S [20, 60): the
    // sentences "S 1" [20, 23), "S 2" [24, 30) after a gap, "S 3" [30, 31);
    // then Part 1 [60, 660) and R 1 reversed [665, 661); finally T 2 [0.5, 3)
    // whose length reaches below 0.
    InfoListClass1 tree;
    tree.AddParagraph(nullptr, "Lesson 9", 100'000'000, 125'000'000, "", "");
    LinkNode* section = tree.AddParagraph(nullptr, "S", 20 * kSecond, 60 * kSecond, "", "");
    tree.AddParagraph(section, "S 1", 20 * kSecond, 23 * kSecond, "", "");
    tree.AddParagraph(section, "S 2", 24 * kSecond, 30 * kSecond, "", "");
    tree.AddParagraph(section, "S 3", 30 * kSecond, 31 * kSecond, "", "");
    tree.AddParagraph(nullptr, "Part 1", 60 * kSecond, 660 * kSecond, "", "");
    tree.AddParagraph(nullptr, "R 1", 665 * kSecond, 661 * kSecond, "", "");
    InfoListClass1 early;
    early.AddParagraph(nullptr, "T 2", 5'000'000, 30'000'000, "", "");

    struct Case {
        const char* name;
        NewParagraphMode mode;
        const LinkNode* reference;
        ParagraphPreset expected;
    };
    const auto at = [&](const char* description) {
        return FindParagraph(tree.Root(), description);
    };
    // The audio length; it appears in a result only for a child with no parent paragraph.
    const int64_t duration = 700 * kSecond;
    // Traces in seconds. After Lesson 9 [10, 12.5) comes [12.5, 15): it starts at Lesson 9's end
    // and keeps its length. Before S 2 the 6 s length would start at 18 s, but S 1 ends at 23 s,
    // leaving [23, 24). Before T 2 [0.5, 3) the start would be -2 s and becomes 0. R 1 has a
    // negative length, so the new paragraph has zero length: at 661 s after it and at 665 s before
    // it.
    const std::vector<Case> cases = {
        {"after", NewParagraphMode::After, at("Lesson 9"), {125'000'000, 150'000'000, "Lesson 10"}},
        // Before: the reference's length ending at its start, numbered down.
        {"before, first at the top",
         NewParagraphMode::Before,
         at("Lesson 9"),
         {75'000'000, 100'000'000, "Lesson 8"}},
        // The previous sibling's end stops it: 3 s fit of 6 s.
        {"before, after a gap",
         NewParagraphMode::Before,
         at("S 2"),
         {23 * kSecond, 24 * kSecond, "S 1"}},
        {"before, contiguous sibling",
         NewParagraphMode::Before,
         at("S 3"),
         {30 * kSecond, 30 * kSecond, "S 2"}},
        // The parent's start stops it.
        {"before, first child",
         NewParagraphMode::Before,
         at("S 1"),
         {20 * kSecond, 20 * kSecond, "S 0"}},
        // And 0 does.
        {"before, near the start",
         NewParagraphMode::Before,
         early.Root()->FirstChild,
         {0, 5'000'000, "T 1"}},
        {"child", NewParagraphMode::Child, section, {20 * kSecond, 24 * kSecond, ""}},
        {"child of nothing", NewParagraphMode::Child, nullptr, {0, duration, ""}},
        // Longer than 2^32 ticks: keeps its full length.
        {"ten minutes",
         NewParagraphMode::After,
         at("Part 1"),
         {660 * kSecond, 1260 * kSecond, "Part 2"}},
        {"reversed", NewParagraphMode::After, at("R 1"), {661 * kSecond, 661 * kSecond, "R 2"}},
        {"reversed before",
         NewParagraphMode::Before,
         at("R 1"),
         {665 * kSecond, 665 * kSecond, "R 0"}},
        {"before nothing", NewParagraphMode::Before, nullptr, {0, 0, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // duration is passed in every case, but only the child with no parent shows it in its
        // result.
        const ParagraphPreset p = ParagraphPresets::For(c.mode, c.reference, duration);
        EXPECT_EQ(p.Start, c.expected.Start);
        EXPECT_EQ(p.End, c.expected.End);
        EXPECT_EQ(p.Description, c.expected.Description);
    }
}

TEST(ParagraphPresets, FocusAfterDelete) {
    InfoListClass1 tree;
    TwoSections(tree);
    // "only" is the single child of a1, so deleting it reaches the fallback to the parent.
    LinkNode* only = tree.AddParagraph(FindParagraph(tree.Root(), "a1"), "only", 0, 1, "", "");
    struct Case {
        const char* deleted;
        const char* focused; // null: nothing
    };
    // Deleting a paragraph focuses its next sibling, or its previous sibling when it is the last
    // one; a single child falls back to its parent.
    const std::vector<Case> cases = {
        {"a1", "a2"}, {"a2", "a1"}, {"A", "B"}, {"B", "A"}, {"only", "a1"},
    };
    for (const auto& c : cases) {
        const LinkNode* next =
            ParagraphPresets::FocusAfterDelete(FindParagraph(tree.Root(), c.deleted));
        ASSERT_NE(next, nullptr) << c.deleted;
        EXPECT_EQ(InfoListClass1::Record(next)->Description, c.focused) << c.deleted;
    }
    // The comparison is by pointer, so the parent returned must be the very node in the tree.
    EXPECT_EQ(ParagraphPresets::FocusAfterDelete(only), FindParagraph(tree.Root(), "a1"));

    InfoListClass1 single;
    // A top-level paragraph with no siblings leaves nothing to focus.
    EXPECT_EQ(ParagraphPresets::FocusAfterDelete(single.AddParagraph(nullptr, "x", 0, 1, "", "")),
              nullptr);
    EXPECT_EQ(ParagraphPresets::FocusAfterDelete(nullptr), nullptr);
}

TEST(PositionFields, SplitsAndJoinsWholeMilliseconds) {
    // 12,345,678,900 units are 1234.56789 s: 20 minutes, 34 seconds and 567 ms, with the remaining
    // 0.89 ms dropped rather than rounded.
    EXPECT_EQ(PositionFields::Split(12'345'678'900), (PositionParts{20, 34, 567}));
    EXPECT_EQ(PositionFields::Split(0), (PositionParts{0, 0, 0}));
    // A negative position splits as zero.
    EXPECT_EQ(PositionFields::Split(-5), (PositionParts{0, 0, 0}));
    // Past 2^32 ms (about 71,582 minutes) nothing wraps.
    EXPECT_EQ(PositionFields::Split(int64_t{80'000} * 60 * kSecond), (PositionParts{80'000, 0, 0}));

    // 1 min 2 s 3 ms is 62.003 s, which is 620,030,000 units.
    EXPECT_EQ(PositionFields::Join(1, 2, 3), 620'030'000);
    // The fraction Split dropped does not come back: the result is 12,345,670,000, not the
    // original 12,345,678,900.
    EXPECT_EQ(PositionFields::Join(20, 34, 567), 12'345'670'000);
    // Negative fields give 0.
    EXPECT_EQ(PositionFields::Join(-1, -1, -1), 0);
    // Minutes above kMaxMinutes are held at that maximum.
    EXPECT_EQ(PositionFields::Join(PositionFields::kMaxMinutes + 5, 0, 0),
              PositionFields::kMaxMinutes * 60 * kSecond);
    // 75,000 minutes is more than 2^32 ms, and the round trip still returns it unchanged.
    const PositionParts big = PositionFields::Split(PositionFields::Join(75'000, 59, 999));
    EXPECT_EQ(big, (PositionParts{75'000, 59, 999}));
}

TEST(PlaybackButtons, FollowPlayPauseResumeStopAndEndOfRun) {
    // All steps share one PlaybackButtons, so each expectation is the state left by all the steps
    // before it.
    PlaybackButtons b;
    struct Step {
        const char* name;
        std::function<void()> action;
        bool play, pause, stop, resumeHint;
    };
    // Play is enabled only after SetPlayEnabled. While playing, only pause and stop are enabled. A
    // pause enables play again and shows the resume hint. Stopped leaves the same state after a
    // run that finished and after a manual stop. Losing focus disables every button.
    const std::vector<Step> steps = {
        {"start", [] {}, false, false, false, false},
        {"focus", [&] { b.SetPlayEnabled(true); }, true, false, false, false},
        {"play", [&] { b.Started(); }, false, true, true, false},
        {"pause", [&] { b.Paused(); }, true, false, true, true},
        {"resume", [&] { b.Started(); }, false, true, true, false},
        {"end of run", [&] { b.Stopped(); }, true, false, false, false},
        {"play again", [&] { b.Started(); }, false, true, true, false},
        {"pause again", [&] { b.Paused(); }, true, false, true, true},
        {"stop", [&] { b.Stopped(); }, true, false, false, false},
        {"focus lost", [&] { b.SetPlayEnabled(false); }, false, false, false, false},
    };
    for (const auto& s : steps) {
        s.action();
        EXPECT_EQ(b.PlayEnabled(), s.play) << s.name;
        EXPECT_EQ(b.PauseEnabled(), s.pause) << s.name;
        EXPECT_EQ(b.StopEnabled(), s.stop) << s.name;
        EXPECT_EQ(b.ResumeHint(), s.resumeHint) << s.name;
    }
}

} // namespace
} // namespace vorel::test
