/*
 * Checks three things about SentenceLocator. RefOf must record a sentence's place in the tree, its
 * times and its texts. At must resolve a place to a paragraph, or give null for a bad one. Find
 * must locate a recorded sentence again after the lesson has been edited, or report that it is
 * gone. Each parameterised case builds a fresh Lesson, takes the reference of S2, applies one edit
 * and checks which paragraph Find returns. The last test runs Find over a lesson nested 600,000
 * levels deep.
 */
#include "review/SentenceLocator.h"
#include "support/DeepLesson.h"
#include "support/FindParagraph.h"

#include "lesson/InfoListClass1.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

namespace vorel::test {
namespace {

// Times in these lessons count 10,000,000 units per second, so S2's start of 10 s is stored as
// 100,000,000.
constexpr int64_t kSecond = 10'000'000;

// Section "P" [0, 30 s) with "S1" [0, 10), "S2" [10, 20), "S3" [20, 30);
// section "Q" [30, 40) with "T1".
struct Lesson {
    // Each Lesson owns its own tree, so the edit of one case never leaks into another.
    InfoListClass1 tree;
    // The section nodes are kept so that cases can add paragraphs under P or Q without looking
    // them up.
    LinkNode* p;
    LinkNode* q;
    Lesson() {
        p = tree.AddParagraph(nullptr, "P", 0, 30 * kSecond, "", "");
        tree.AddParagraph(p, "S1", 0, 10 * kSecond, "Good morning.", "");
        tree.AddParagraph(p, "S2", 10 * kSecond, 20 * kSecond, "How are you?", "");
        tree.AddParagraph(p, "S3", 20 * kSecond, 30 * kSecond, "Fine, thanks.", "");
        q = tree.AddParagraph(nullptr, "Q", 30 * kSecond, 40 * kSecond, "", "");
        tree.AddParagraph(q, "T1", 30 * kSecond, 40 * kSecond, "See you.", "");
    }
    // Cases call this afresh after each edit instead of holding node pointers taken before it.
    LinkNode* Named(const std::string& description) {
        return FindParagraph(tree.Root(), description);
    }
};

TEST(SentenceLocator, ReferenceHoldsPlaceTimesAndTexts) {
    Lesson lesson;
    const SentenceRef ref = SentenceLocator::RefOf(lesson.tree, lesson.Named("S2"));
    // The place is a path of child indexes from the top: P is top-level index 0 and S2 is its
    // child index 1.
    EXPECT_EQ(ref.Position, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(ref.StartPos, 10 * kSecond);
    EXPECT_EQ(ref.EndPos, 20 * kSecond);
    EXPECT_EQ(ref.ForeignText, "How are you?");
    EXPECT_EQ(ref.Description, "S2");
    // The path {1, 0} leads to Q and then to Q's first child, T1.
    EXPECT_EQ(SentenceLocator::At(lesson.tree, {1, 0}), lesson.Named("T1"));
    // Every bad path must give null: an empty path, a top index past the two sections, a child
    // index past P's three, a negative index, and a path that goes below the leaf T1.
    for (const auto& bad : std::vector<std::vector<int32_t>>{{}, {2}, {0, 3}, {-1}, {1, 0, 0}})
        EXPECT_EQ(SentenceLocator::At(lesson.tree, bad), nullptr);
}

// One parameterised case: its test name, the edit applied after S2's reference is taken, and the
// expected result.
struct Edit {
    const char* name;
    std::function<void(Lesson&)> change;
    const char* found; // description of the paragraph found; null: gone
};

// The queued sentence is S2 as the lesson was; each case edits the lesson.
const std::vector<Edit> kEdits = {
    {"unchanged", [](Lesson&) {}, "S2"},
    {"a sentence inserted before it",
     [](Lesson& l) { l.tree.InsertParagraphBefore(l.Named("S1"), "S0", 0, kSecond, "Hello.", ""); },
     "S2"},
    {"moved to another section with new times",
     [](Lesson& l) {
         l.tree.DeleteNode(l.Named("S2"), true);
         // The moved copy sits under Q with new times 40–45 s and its text padded with spaces, yet
         // the case expects Find to return it.
         l.tree.AddParagraph(l.q, "S2 moved", 40 * kSecond, 45 * kSecond, " How are you? ", "");
     },
     "S2 moved"},
    {"text corrected in place",
     [](Lesson& l) { InfoListClass1::Record(l.Named("S2"))->ForeignText = "How are you doing?"; },
     "S2"},
    {"text corrected after a sentence was inserted before it",
     [](Lesson& l) {
         // Both edits together leave neither the text nor the place {0, 1} matching the reference,
         // since S0 pushes S2 to index 2; S2 must still be found.
         InfoListClass1::Record(l.Named("S2"))->ForeignText = "How are you doing?";
         l.tree.InsertParagraphBefore(l.Named("S1"), "S0", 0, kSecond, "Hello.", "");
     },
     "S2"},
    {"the same words twice: the one nearer its old time",
     [](Lesson& l) {
         // After this insertion, path {0, 1} points at S1, and three paragraphs now read "How are
         // you?".
         l.tree.InsertParagraphBefore(l.Named("S1"), "early", 0, kSecond, "How are you?", "");
         l.tree.AddParagraph(l.q, "late", 40 * kSecond, 45 * kSecond, "How are you?", "");
         // The three starts are 0 s, 12 s and 40 s; the reference start is 10 s, and 12 s is the
         // closest, so S2 is expected.
         InfoListClass1::Record(l.Named("S2"))->StartPos = 12 * kSecond;
     },
     "S2"},
    {"deleted", [](Lesson& l) { l.tree.DeleteNode(l.Named("S2"), true); }, nullptr},
    {"retimed and reworded",
     [](Lesson& l) {
         // Here only the start of 10 s still matches the reference, and the case expects null.
         InfoRec1* r = InfoListClass1::Record(l.Named("S2"));
         r->ForeignText = "Something else.";
         r->EndPos = 19 * kSecond;
     },
     nullptr},
};

class EditedLesson : public ::testing::TestWithParam<Edit> {};

TEST_P(EditedLesson, FindsTheSentenceOrSaysItIsGone) {
    Lesson lesson;
    // The reference is taken before the edit, as a queued sentence would be.
    const SentenceRef ref = SentenceLocator::RefOf(lesson.tree, lesson.Named("S2"));
    GetParam().change(lesson);
    LinkNode* found = SentenceLocator::Find(lesson.tree, ref);
    if (!GetParam().found) {
        EXPECT_EQ(found, nullptr);
        return;
    }
    // ASSERT stops the test here, so the next line never reads the record of a null node.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(InfoListClass1::Record(found)->Description, GetParam().found);
}

// Test names may hold only letters, digits and underscores, so "text corrected in place" becomes
// "text_corrected_in_place".
INSTANTIATE_TEST_SUITE_P(Edits, EditedLesson, ::testing::ValuesIn(kEdits), [](const auto& param) {
    std::string name = param.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

// The search by text walks the whole lesson; a lesson nested far deeper
// than the stack allows for a call per level must not bring it down.
TEST(SentenceLocator, FindsTheSentenceAtTheBottomOfAVeryDeepLesson) {
    constexpr int kDepth = 600'000;
    InfoListClass1 tree;
    LoadDeepLesson(tree, kDepth, "Bottom.");
    // Position is left at its default, so Find has only the text and the times to go on.
    SentenceRef ref;
    ref.ForeignText = "Bottom.";
    ref.StartPos = kDepth - 1;
    ref.EndPos = kDepth;
    LinkNode* found = SentenceLocator::Find(tree, ref);
    ASSERT_NE(found, nullptr);
    // The paragraph at the bottom is expected to carry the description "599999", which is
    // std::to_string(kDepth - 1).
    EXPECT_EQ(InfoListClass1::Record(found)->Description, std::to_string(kDepth - 1));
}

} // namespace
} // namespace vorel::test
