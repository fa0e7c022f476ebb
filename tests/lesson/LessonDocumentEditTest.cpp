/*
 * Checks the lesson document's paragraph edits as its observer sees them, and their undo and redo.
 * Each test builds a fresh DocumentRig and lays out the fixed tree with TwoSections, which clears
 * the modified flag and the recorded events first. It then calls ApplyEdit, NewParagraph or
 * DeleteParagraph and compares bounds, the observer's events, InfoModified and the tree's *.info
 * bytes. Undo is judged by byte equality with the tree saved before the edit, so any field an undo
 * fails to restore shows up. The last test opens a local lesson first so that SaveLesson has a
 * file to write.
 */
#include "LessonDocumentRig.h"

#include <gtest/gtest.h>

// The document's edits as observers see them, and their undo and redo.

namespace vorel::test {
namespace {

// Worked case one: P goes from [20, 30) to [18, 32), so S1 starts at 18 and S2 ends at 32 while
// their shared 25 s boundary stays; Q's start follows P's end to 32 and its end stays at 40.
TEST(LessonDocument, TheEditStepWritesTheRecordAndKeepsTheTreeContiguous) {
    struct Case {
        const char* name;
        const char* edited;
        int64_t start;
        int64_t end;
        // Pairs of a paragraph's Description and its expected bounds in whole seconds, scaled by
        // kSecond before comparing.
        std::vector<std::pair<const char*, std::pair<int64_t, int64_t>>> expected;
    };
    const std::vector<Case> cases = {
        {"a section widened moves its children and its neighbour",
         "P",
         18,
         32,
         {{"P", {18, 32}}, {"S1", {18, 25}}, {"S2", {25, 32}}, {"Q", {32, 40}}}},
        {"a sentence moves its sibling and keeps its section's outer bounds",
         "S1",
         20,
         27,
         {{"S1", {20, 27}}, {"S2", {27, 30}}, {"P", {20, 30}}}},
        {"the last sentence pushes the section and the next one",
         "S2",
         25,
         33,
         {{"S2", {25, 33}}, {"P", {20, 33}}, {"Q", {33, 40}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case, so the edits and events of one case cannot leak into the next.
        DocumentRig rig;
        rig.TwoSections();
        InfoRec1 values = Values(c.edited, c.start * kSecond, c.end * kSecond);
        values.ForeignText = "text";
        values.Translation = Local("译文");
        rig.lesson->ApplyEdit(rig.Find(c.edited), values);
        for (const auto& [name, bounds] : c.expected)
            EXPECT_EQ(rig.Bounds(name),
                      std::make_pair(bounds.first * kSecond, bounds.second * kSecond))
                << name;
        EXPECT_EQ(InfoListClass1::Record(rig.Find(c.edited))->Translation, Local("译文"));
        // Exactly one event: the neighbours moved in the same step raise no "changed" of their
        // own.
        EXPECT_EQ(rig.observer.events,
                  (std::vector<std::string>{std::string("changed ") + c.edited}));
        EXPECT_TRUE(rig.lesson->InfoModified());
    }
}

TEST(LessonDocument, NewAndDeletedParagraphsAreBracketedForObservers) {
    DocumentRig rig;
    rig.TwoSections();
    // Events name the parent and the row. S1 is row 0 under P, so After S1 is "insert P 1". Q is
    // row 1 at the top, so Before Q is "insert top 1". A Child of nullptr appends after P, O and
    // Q, which is "insert top 3".
    LinkNode* after = rig.lesson->NewParagraph(NewParagraphMode::After, rig.Find("S1"),
                                               Values("S1b", 24 * kSecond, 26 * kSecond));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->Index, 1);
    // The neighbours follow the new bounds.
    EXPECT_EQ(rig.Bounds("S1").second, 24 * kSecond);
    EXPECT_EQ(rig.Bounds("S2").first, 26 * kSecond);
    rig.lesson->NewParagraph(NewParagraphMode::Before, rig.Find("Q"),
                             Values("O", 30 * kSecond, 31 * kSecond));
    rig.lesson->NewParagraph(NewParagraphMode::Child, nullptr,
                             Values("Z", 40 * kSecond, 41 * kSecond));
    rig.lesson->NewParagraph(NewParagraphMode::Child, rig.Find("Q"),
                             Values("Q1", 31 * kSecond, 40 * kSecond));
    // After needs an anchor: with nullptr nothing is inserted, and the event list has no entry for
    // it.
    EXPECT_EQ(rig.lesson->NewParagraph(NewParagraphMode::After, nullptr, Values("x", 0, 1)),
              nullptr);
    EXPECT_TRUE(rig.lesson->InfoModified());

    // Deleting focuses the next sibling, else the previous, else the parent.
    EXPECT_EQ(rig.lesson->DeleteParagraph(rig.Find("S1")), rig.Find("S1b"));
    EXPECT_EQ(rig.lesson->DeleteParagraph(rig.Find("Q1")), rig.Find("Q"));
    // A null paragraph deletes nothing, returns nullptr and raises no remove.
    EXPECT_EQ(rig.lesson->DeleteParagraph(nullptr), nullptr);
    EXPECT_EQ(rig.observer.events,
              (std::vector<std::string>{"insert P 1", "insert top 1", "insert top 3", "insert Q 0",
                                        "remove S1", "remove Q1"}));
    // Every Begin the document sent was matched by its End.
    EXPECT_EQ(rig.observer.open, 0);
}

// The tree as its *.info bytes: an undo must give back exactly these.
std::string TreeBytes(LessonDocument& lesson) {
    // The whole tree from the root is written to memory, the same format a saved *.info holds.
    MemoryStreamClass stream;
    lesson.Paragraphs().SaveToStream(stream, lesson.Paragraphs().Root());
    // The length comes from GetSize rather than a terminator, so zero bytes in the stream are
    // kept.
    return std::string(stream.Memory(), static_cast<std::size_t>(stream.GetSize()));
}

// Each case edits, undoes back to the saved bytes with the flag cleared, and redoes to the edited
// bytes with the flag set. Undo and redo are reported to observers as a single reset, not as
// inserts or removes.
TEST(LessonDocument, EveryEditIsUndoneAndRedoneExactlyWithTheModifiedFlag) {
    using Edit = std::function<void(DocumentRig&)>;
    struct Case {
        const char* name;
        Edit edit;
    };
    const std::vector<Case> cases = {
        {"new after, moving the neighbours",
         [](DocumentRig& r) {
             r.lesson->NewParagraph(NewParagraphMode::After, r.Find("S1"),
                                    Values("N", 24 * kSecond, 26 * kSecond));
         }},
        {"new child",
         [](DocumentRig& r) {
             r.lesson->NewParagraph(NewParagraphMode::Child, r.Find("Q"),
                                    Values("Q1", 31 * kSecond, 40 * kSecond));
         }},
        {"edit widening a section",
         [](DocumentRig& r) {
             r.lesson->ApplyEdit(r.Find("P"), Values("P", 18 * kSecond, 32 * kSecond));
         }},
        {"delete a section with its sentences",
         [](DocumentRig& r) { r.lesson->DeleteParagraph(r.Find("P")); }},
        {"a bulk change",
         [](DocumentRig& r) {
             r.lesson->ReplaceParagraphs([&] {
                 InfoListClass1& p = r.lesson->Paragraphs();
                 p.DeleteChildren(p.Root(), true);
                 p.AddParagraph(nullptr, "Z", 0, kSecond, "", "");
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentRig rig;
        rig.TwoSections();
        const std::string saved = TreeBytes(*rig.lesson);
        c.edit(rig);
        const std::string edited = TreeBytes(*rig.lesson);
        // If the edit left the bytes unchanged, the undo comparison below would prove nothing.
        ASSERT_NE(edited, saved);
        EXPECT_TRUE(rig.lesson->InfoModified());
        EXPECT_TRUE(rig.lesson->CanUndo());
        EXPECT_FALSE(rig.lesson->CanRedo());

        rig.observer.events.clear();
        ASSERT_TRUE(rig.lesson->Undo());
        EXPECT_EQ(TreeBytes(*rig.lesson), saved);
        EXPECT_FALSE(rig.lesson->InfoModified());
        // The undo reaches observers as one reset, with no separate inserts or removes.
        EXPECT_EQ(rig.observer.events, std::vector<std::string>{"reset"});
        ASSERT_TRUE(rig.lesson->Redo());
        EXPECT_EQ(TreeBytes(*rig.lesson), edited);
        EXPECT_TRUE(rig.lesson->InfoModified());
        // The redo step is used up, so a second redo has nothing to do.
        EXPECT_FALSE(rig.lesson->Redo());
        // The sections were a bulk change too: undone, the tree is empty.
        ASSERT_TRUE(rig.lesson->Undo());
        // This second undo takes back TwoSections' ReplaceParagraphs. The flag comes back set
        // because TwoSections cleared it only after that step.
        ASSERT_TRUE(rig.lesson->Undo());
        EXPECT_EQ(rig.lesson->Paragraphs().Root()->ChildCount, 0);
        EXPECT_TRUE(rig.lesson->InfoModified());
        // Both steps are gone, so the stack is empty.
        EXPECT_FALSE(rig.lesson->Undo());
    }
}

TEST(LessonDocument, UndoFollowsSavesAndALoadClearsTheSteps) {
    TempDir dir;
    std::filesystem::copy_file(AudioFixturePath("cbr48-mono.mp3"), dir.File("a.mp3"));
    DocumentRig rig;
    rig.lesson->OpenLocalLesson(dir.File("a.mp3"));
    EXPECT_FALSE(rig.lesson->CanUndo());
    rig.lesson->NewParagraph(NewParagraphMode::Child, nullptr, Values("A", 0, kSecond));
    rig.lesson->NewParagraph(NewParagraphMode::After, rig.Find("A"),
                             Values("B", kSecond, 2 * kSecond));
    // The save marks the current step as the unmodified one, so the flag follows the undo position
    // from here on.
    rig.lesson->SaveLesson();
    EXPECT_FALSE(rig.lesson->InfoModified());
    // Undo past the save is a change again; redo back to it is not.
    ASSERT_TRUE(rig.lesson->Undo());
    EXPECT_TRUE(rig.lesson->InfoModified());
    EXPECT_EQ(rig.Find("B"), nullptr);
    ASSERT_TRUE(rig.lesson->Undo());
    EXPECT_EQ(rig.lesson->Paragraphs().Root()->ChildCount, 0);
    EXPECT_TRUE(rig.lesson->InfoModified());
    // Two redos return to the saved step, and the flag clears again.
    ASSERT_TRUE(rig.lesson->Redo());
    ASSERT_TRUE(rig.lesson->Redo());
    EXPECT_FALSE(rig.lesson->InfoModified());
    // A new edit after an undo drops the redo step.
    ASSERT_TRUE(rig.lesson->Undo());
    // The undone "B" step is dropped in favour of this delete.
    rig.lesson->DeleteParagraph(rig.Find("A"));
    EXPECT_FALSE(rig.lesson->CanRedo());

    // Opening the saved .info starts a new history; "B" is there because the save happened while
    // both paragraphs existed.
    rig.lesson->OpenLocalLesson(dir.File("a.info"));
    EXPECT_FALSE(rig.lesson->CanUndo());
    EXPECT_FALSE(rig.lesson->CanRedo());
    EXPECT_FALSE(rig.lesson->InfoModified());
    EXPECT_NE(rig.Find("B"), nullptr);
    // Forgetting the lesson also leaves nothing to undo.
    rig.lesson->ForgetLesson();
    EXPECT_FALSE(rig.lesson->CanUndo());
}

} // namespace
} // namespace vorel::test
