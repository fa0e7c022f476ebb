#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "lesson/InfoListClass1.h"
#include "lesson/ParagraphBounds.h"
#include "lesson/ParagraphPresets.h"
#include "lesson/PlaybackButtons.h"
#include "lesson/PositionFields.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vorel::test {
namespace {

constexpr int64_t kSecond = 10'000'000;

// "A[0,10](a1[0,4] a2[4,10]) B[10,20]" in whole seconds.
std::string Bounds(const LinkNode* node) {
    std::string out;
    for (const LinkNode* n = node->FirstChild; n; n = n->Next) {
        const InfoRec1* r = InfoListClass1::Record(n);
        if (!out.empty())
            out += ' ';
        out += r->Description + '[' + std::to_string(r->StartPos / kSecond) + ',' +
               std::to_string(r->EndPos / kSecond) + ']';
        if (n->FirstChild)
            out += '(' + Bounds(n) + ')';
    }
    return out;
}

LinkNode* Find(const LinkNode* node, const std::string& description) {
    for (LinkNode* n = node->FirstChild; n; n = n->Next) {
        if (InfoListClass1::Record(n)->Description == description)
            return n;
        if (LinkNode* found = Find(n, description))
            return found;
    }
    return nullptr;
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
    LinkNode* node = Find(tree.Root(), description);
    ASSERT_NE(node, nullptr);
    InfoListClass1::Record(node)->StartPos = start * kSecond;
    InfoListClass1::Record(node)->EndPos = end * kSecond;
    ParagraphBounds::PropagateBounds(node, end * kSecond, start * kSecond);
    ParagraphBounds::SetEndDown(node->LastChild, end * kSecond);
    ParagraphBounds::SetStartDown(node->FirstChild, start * kSecond);
}

struct BoundsCase {
    const char* name;
    std::function<void(InfoListClass1&)> change;
    const char* expected;
};

TEST(ParagraphBounds, KeepsParagraphsContiguousLevelByLevel) {
    const std::vector<BoundsCase> cases = {
        {"lengthening a sentence moves the next sentence's start",
         [](InfoListClass1& t) { Edit(t, "a1", 0, 6); },
         "A[0,10](a1[0,6] a2[6,10]) B[10,20](b1[10,15] b2[15,20])"},
        {"a first child's new start moves its section and the section before",
         [](InfoListClass1& t) { Edit(t, "b1", 8, 15); },
         "A[0,8](a1[0,4] a2[4,8]) B[8,20](b1[8,15] b2[15,20])"},
        {"a first child of 4 s shortens its section and moves the next one",
         [](InfoListClass1& t) {
             LinkNode* a2 = Find(t.Root(), "a2");
             LinkNode* child = t.AddParagraph(a2, "x", 4 * kSecond, 8 * kSecond, "", "");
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
    ParagraphBounds::SetEndDown(nullptr, 1);
    ParagraphBounds::SetStartDown(nullptr, 1);
    ParagraphBounds::PropagateBounds(nullptr, 1, 1);
    ParagraphBounds::SetEndDown(Find(tree.Root(), "B"), 30 * kSecond);
    ParagraphBounds::SetStartDown(Find(tree.Root(), "A"), 2 * kSecond);
    EXPECT_EQ(Bounds(tree.Root()), "A[2,10](a1[2,4] a2[4,10]) B[10,30](b1[10,15] b2[15,30])");
}

TEST(ParagraphPresets, NumberedSuccessor) {
    struct Case {
        std::string in;
        std::string out;
    };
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
        ParagraphPresets::NumberedSuccessor("Take 2147483648 b");
        FAIL() << "no conversion error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Local("\"2147483648\"无效整数"));
    }
}

TEST(ParagraphPresets, NewParagraphPresets) {
    InfoRec1 lesson9{"Lesson 9", "", 125'000'000, "", 100'000'000};
    InfoRec1 section{"S", "", 0, "", 20 * kSecond};
    section.EndPos = 60 * kSecond;
    InfoRec1 longSection{"Part 1", "", 10 * 60 * kSecond, "", 0};
    InfoRec1 reversed{"R 1", "", 5 * kSecond, "", 9 * kSecond};
    struct Case {
        const char* name;
        NewParagraphMode mode;
        const InfoRec1* reference;
        ParagraphPreset expected;
    };
    const int64_t duration = 180 * kSecond;
    const std::vector<Case> cases = {
        {"after", NewParagraphMode::After, &lesson9, {125'000'000, 150'000'000, "Lesson 10"}},
        {"before", NewParagraphMode::Before, &lesson9, {125'000'000, 150'000'000, "Lesson 10"}},
        {"child", NewParagraphMode::Child, &section, {20 * kSecond, 24 * kSecond, ""}},
        {"child of nothing", NewParagraphMode::Child, nullptr, {0, duration, ""}},
        // Longer than 2^32 ticks: keeps its full length.
        {"ten minutes",
         NewParagraphMode::After,
         &longSection,
         {10 * 60 * kSecond, 20 * 60 * kSecond, "Part 2"}},
        {"reversed", NewParagraphMode::After, &reversed, {5 * kSecond, 5 * kSecond, "R 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParagraphPreset p = ParagraphPresets::For(c.mode, c.reference, duration);
        EXPECT_EQ(p.Start, c.expected.Start);
        EXPECT_EQ(p.End, c.expected.End);
        EXPECT_EQ(p.Description, c.expected.Description);
    }
}

TEST(ParagraphPresets, FocusAfterDelete) {
    InfoListClass1 tree;
    TwoSections(tree);
    LinkNode* only = tree.AddParagraph(Find(tree.Root(), "a1"), "only", 0, 1, "", "");
    struct Case {
        const char* deleted;
        const char* focused; // null: nothing
    };
    const std::vector<Case> cases = {
        {"a1", "a2"}, {"a2", "a1"}, {"A", "B"}, {"B", "A"}, {"only", "a1"},
    };
    for (const auto& c : cases) {
        const LinkNode* next = ParagraphPresets::FocusAfterDelete(Find(tree.Root(), c.deleted));
        ASSERT_NE(next, nullptr) << c.deleted;
        EXPECT_EQ(InfoListClass1::Record(next)->Description, c.focused) << c.deleted;
    }
    EXPECT_EQ(ParagraphPresets::FocusAfterDelete(only), Find(tree.Root(), "a1"));

    InfoListClass1 single;
    EXPECT_EQ(ParagraphPresets::FocusAfterDelete(single.AddParagraph(nullptr, "x", 0, 1, "", "")),
              nullptr);
    EXPECT_EQ(ParagraphPresets::FocusAfterDelete(nullptr), nullptr);
}

TEST(PositionFields, SplitsAndJoinsWholeMilliseconds) {
    EXPECT_EQ(PositionFields::Split(12'345'678'900), (PositionParts{20, 34, 567}));
    EXPECT_EQ(PositionFields::Split(0), (PositionParts{0, 0, 0}));
    EXPECT_EQ(PositionFields::Split(-5), (PositionParts{0, 0, 0}));
    // Past 2^32 ms (about 71,582 minutes) nothing wraps.
    EXPECT_EQ(PositionFields::Split(int64_t{80'000} * 60 * kSecond), (PositionParts{80'000, 0, 0}));

    EXPECT_EQ(PositionFields::Join(1, 2, 3), 620'030'000);
    EXPECT_EQ(PositionFields::Join(20, 34, 567), 12'345'670'000);
    EXPECT_EQ(PositionFields::Join(-1, -1, -1), 0);
    EXPECT_EQ(PositionFields::Join(PositionFields::kMaxMinutes + 5, 0, 0),
              PositionFields::kMaxMinutes * 60 * kSecond);
    const PositionParts big = PositionFields::Split(PositionFields::Join(75'000, 59, 999));
    EXPECT_EQ(big, (PositionParts{75'000, 59, 999}));
}

TEST(PlaybackButtons, FollowPlayPauseResumeStopAndEndOfRun) {
    PlaybackButtons b;
    struct Step {
        const char* name;
        std::function<void()> action;
        bool play, pause, stop, resumeHint;
    };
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
