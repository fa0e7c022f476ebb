// "导入文本..." on a real lesson view and document, with the recording
// decoded by the lesson's own decoder.
#include "lesson/making/qt/TranscriptCommands.h"

#include "../LessonViewRig.h"
#include "LessonChecks.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

namespace vorel::test {
namespace {

// Positions count 10,000 units per millisecond, so 2143 * kMs is 2.143 s, and dividing an EndPos
// by kMs gives milliseconds that can be compared with SpokenBounds.
constexpr int64_t kMs = 10'000;
// The spoken sentences in order; sentence i of an imported lesson must carry kSpoken[i] as its
// foreign text, and the same index selects truth[i] in SpokenBounds.
const std::vector<std::string>& kSpoken = SpokenScript();

// Builds the file bytes a Windows editor writes: the FF FE mark, then each UTF-16 unit low byte
// first. For example, 'G' (0x0047) becomes 47 00. Units go out as given, so any surrogate pairs
// already in the input pass through unchanged.
std::string Utf16LE(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// The view over a local lesson of the recording whose third and fourth
// sentences touch without a pause.
struct TranscriptRig : ViewRig {
    // Holds the copied recording and every text file the tests write, so each rig starts with its
    // own empty folder.
    TempDir dir;
    // Collects each message box shown, so tests can check how many appeared, their kind and their
    // text instead of having a dialog block.
    RecordingMessageHelpers messages;
    // Built over the rig's view; the tests expect its action to show up in the view's popup menu
    // as well as in the menus passed to AddTo.
    TranscriptCommands commands{*view, nullptr};
    // A second menu that receives the action through AddTo; emitting its aboutToShow must refresh
    // the action's enabled state just as the popup menu does.
    QMenu menu;
    // Counts calls to the file chooser, so a test can tell whether an import got as far as asking
    // for a file.
    int chosen = 0;

    // The fixture is copied into dir before it is opened, so the lesson lives beside the text
    // files written later. Passing false leaves the lesson with no recording, which the tests use
    // for the case where import must stay disabled.
    explicit TranscriptRig(bool withRecording = true) : ViewRig(false) {
        if (withRecording) {
            std::filesystem::copy_file(LessonFixture("speech-no-pause.mp3"), dir.File("talk.mp3"));
            lesson->OpenLocalLesson(dir.File("talk.mp3"));
        }
        commands.AddTo(&menu);
    }
    // Binary mode keeps BOMs, CRLF and GB18030 bytes exactly as given. Returns the path so the
    // call can feed Choose or ImportFile directly.
    std::string Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir.File(name), std::ios::binary) << bytes;
        return dir.File(name);
    }
    // Replaces the file dialog with a lambda that counts the call and returns path; an empty path
    // acts as a cancelled choice.
    void Choose(const std::string& path) {
        commands.SetFileChooser([this, path] {
            ++chosen;
            return path;
        });
    }
    // Serialises the whole paragraph tree to bytes, so a test can check that a failed or undone
    // import restores the tree exactly. The null check keeps an empty stream from building a
    // string from a null pointer.
    std::string Tree() {
        MemoryStreamClass stream;
        lesson->Paragraphs().SaveToStream(stream, lesson->Paragraphs().Root());
        return std::string(stream.Memory() ? stream.Memory() : "",
                           static_cast<size_t>(stream.GetSize()));
    }
    // Three top-level paragraphs: A before the first pause, B over the
    // second and third sentences (with one old child), C to the end.
    void ThreeSections() {
        // The spans tile the recording: A is 0–2143 ms, B is 2143–11627 ms and C runs from 11627
        // ms to the end. B's child "old" covers all of B.
        lesson->ReplaceParagraphs([this] {
            InfoListClass1& p = lesson->Paragraphs();
            p.AddParagraph(nullptr, "A", 0, 2143 * kMs, "", "");
            LinkNode* b = p.AddParagraph(nullptr, "B", 2143 * kMs, 11627 * kMs, "", "");
            p.AddParagraph(b, "old", 2143 * kMs, 11627 * kMs, "old text", "");
            p.AddParagraph(nullptr, "C", 11627 * kMs, lesson->AudioDuration(), "", "");
        });
        // Clears the flag, so any later InfoModified comes from the import alone.
        lesson->SetInfoModified(false);
    }
};

TEST(TranscriptCommandsTest, AnMp3AloneBecomesALessonOfTheTranscript) {
    TranscriptRig rig;
    // Five (start, end) pairs in milliseconds, one for each spoken sentence, measured from the
    // fixture itself.
    const auto truth = SpokenBounds(LessonFixture("speech-no-pause.mp3"));
    ASSERT_EQ(truth.size(), 5u);
    // Saved by a Windows editor: UTF-16 with translations under two lines.
    rig.Choose(rig.Write("talk.txt", Utf16LE(u"Good morning, everyone.\r\n大家早上好。\r\n"
                                             u"Today we are going to talk about the weather "
                                             u"in spring.\r\nIt rains a lot.\r\n"
                                             u"Many people carry an umbrella when they leave "
                                             u"home in the morning, just in case.\r\n"
                                             u"Do you like the rain?\r\n你喜欢下雨吗？\r\n")));
    EXPECT_EQ(rig.commands.ImportAction()->text(), QStringLiteral("导入文本..."));
    EXPECT_TRUE(rig.view->PopupMenu()->actions().contains(rig.commands.ImportAction()));
    EXPECT_TRUE(rig.menu.actions().contains(rig.commands.ImportAction()));
    // Emitting aboutToShow is what updates the enabled state; without it isEnabled would reflect
    // whatever the state was before.
    Q_EMIT rig.menu.aboutToShow();
    EXPECT_TRUE(rig.commands.ImportAction()->isEnabled());

    // The window keeps running its events while the recording is analysed.
    bool eventsRan = false;
    // The zero-delay timer is queued before trigger(), so it can only fire if the import pumps the
    // event loop while it analyses. Afterwards the override cursor must be gone.
    QTimer::singleShot(0, [&] { eventsRan = true; });
    rig.commands.ImportAction()->trigger();
    EXPECT_TRUE(eventsRan);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(rig.chosen, 1);
    EXPECT_TRUE(rig.messages.boxes.empty());
    // With no paragraphs, the import creates one top-level section named "talk" and puts the
    // sentences beneath it.
    const LinkNode* section = rig.lesson->Paragraphs().Root()->FirstChild;
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(InfoListClass1::Record(section)->Description, "talk");
    ExpectTiled(rig.lesson->Paragraphs().Root());
    const auto sentences = Sentences(rig.lesson->Paragraphs());
    ASSERT_EQ(sentences.size(), 5u);
    for (size_t i = 0; i < sentences.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sentences[i]->Description, std::to_string(i + 1));
        EXPECT_EQ(sentences[i]->ForeignText, kSpoken[i]);
        // Each cut between sentence i and i+1 must lie between the end of spoken sentence i minus
        // 120 ms and the start of sentence i+1 plus 120 ms. For example, speech ending at 2000 ms
        // and resuming at 2143 ms allows a cut anywhere in 1880..2263 ms. The last sentence has no
        // following cut, so it is skipped.
        if (i + 1 < sentences.size()) {
            const double at = static_cast<double>(sentences[i]->EndPos) / kMs;
            EXPECT_GE(at, truth[i].second - 120);
            EXPECT_LE(at, truth[i + 1].first + 120);
        }
    }
    // A Chinese line right after an English line becomes that sentence's translation, stored in
    // the local encoding.
    EXPECT_EQ(sentences[0]->Translation, Local("大家早上好。"));
    EXPECT_EQ(sentences[4]->Translation, Local("你喜欢下雨吗？"));
    EXPECT_EQ(rig.Focused(), "1");
    EXPECT_TRUE(rig.lesson->InfoModified());

    // One step: undo gives back the empty lesson, unmodified.
    EXPECT_TRUE(rig.lesson->Undo());
    EXPECT_EQ(rig.lesson->Paragraphs().Root()->FirstChild, nullptr);
    EXPECT_FALSE(rig.lesson->InfoModified());
    EXPECT_FALSE(rig.lesson->CanUndo());
}

// With B focused, B's children are replaced by the new sentences; A and C keep their bounds, and
// the old child disappears.
TEST(TranscriptCommandsTest, TheFocusedParagraphGetsTheSentences) {
    TranscriptRig rig;
    rig.ThreeSections();
    const std::string before = rig.Tree();
    const auto truth = SpokenBounds(LessonFixture("speech-no-pause.mp3"));
    rig.view->FocusParagraph(rig.Find("B"));
    ASSERT_TRUE(rig.commands.CanImport());
    // GB18030, sentences 2 to 4 of the recording; 3 and 4 touch.
    ASSERT_TRUE(rig.commands.ImportFile(rig.Write(
        "b.txt", Local(kSpoken[1] + "\n" + kSpoken[2] + "\n下雨很多。\n" + kSpoken[3] + "\n"))));
    EXPECT_TRUE(rig.messages.boxes.empty());
    ExpectTiled(rig.lesson->Paragraphs().Root());
    const LinkNode* b = rig.Find("B");
    std::vector<const InfoRec1*> children;
    for (const LinkNode* n = b->FirstChild; n; n = n->Next)
        children.push_back(InfoListClass1::Record(n));
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[1]->ForeignText, kSpoken[2]);
    EXPECT_EQ(children[1]->Translation, Local("下雨很多。"));
    // Only the two inner cuts are checked. The second lies between sentences 3 and 4, which touch
    // without a pause, so it must still fall within 120 ms of their shared edge.
    for (size_t i = 0; i < 2; ++i) {
        const double at = static_cast<double>(children[i]->EndPos) / kMs;
        EXPECT_GE(at, truth[i + 1].second - 120) << i;
        EXPECT_LE(at, truth[i + 2].first + 120) << i;
    }
    // The other paragraphs stay as they were.
    EXPECT_EQ(rig.Start("A"), 0);
    EXPECT_EQ(rig.End("A"), 2143 * kMs);
    EXPECT_EQ(rig.Start("C"), 11627 * kMs);
    EXPECT_EQ(rig.Find("old"), nullptr);
    EXPECT_TRUE(rig.lesson->InfoModified());
    EXPECT_TRUE(rig.lesson->Undo());
    // A single undo restores the tree byte for byte and clears the modified flag, so the import
    // counts as one undo step.
    EXPECT_EQ(rig.Tree(), before);
    EXPECT_FALSE(rig.lesson->InfoModified());
}

TEST(TranscriptCommandsTest, FailuresSayWhyAndLeaveTheLessonAlone) {
    TranscriptRig rig;
    rig.ThreeSections();
    rig.view->FocusParagraph(rig.Find("B"));
    const std::string before = rig.Tree();
    std::string many;
    // 300 sentences for the roughly 9.5 s span of B, far more than can be aligned.
    for (int i = 0; i < 300; ++i)
        many += "Yes.\n";
    struct Failure {
        const char* name;
        std::string path;
        const char* message;
    };
    const std::vector<Failure> failures = {
        {"empty", rig.Write("empty.txt", "\r\n \r\n"), "文本中没有句子"},
        {"a recording chosen", LessonFixture("speech-no-pause.mp3"), "无法识别文本的编码"},
        {"missing", rig.dir.File("none.txt"), "无法读取文件"},
        {"far too many sentences", rig.Write("many.txt", many), "无法对齐"},
    };
    // Every failure must show exactly one error box that starts with the common prefix and names
    // its own reason, and it must leave the tree and the modified flag untouched.
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        rig.messages.boxes.clear();
        EXPECT_FALSE(rig.commands.ImportFile(f.path));
        ASSERT_EQ(rig.messages.boxes.size(), 1u);
        EXPECT_EQ(rig.messages.boxes[0].kind, RecordingMessageHelpers::Kind::Error);
        EXPECT_NE(rig.messages.boxes[0].text.find(Local("导入文本失败：")), std::string::npos);
        EXPECT_NE(rig.messages.boxes[0].text.find(Local(f.message)), std::string::npos)
            << TextCodec::ToUtf8(rig.messages.boxes[0].text);
        EXPECT_EQ(rig.Tree(), before);
        EXPECT_FALSE(rig.lesson->InfoModified());
    }
    // No step was added: one undo goes back past the three sections.
    EXPECT_TRUE(rig.lesson->Undo());
    EXPECT_EQ(rig.lesson->Paragraphs().Root()->FirstChild, nullptr);
    EXPECT_FALSE(rig.lesson->CanUndo());
}

TEST(TranscriptCommandsTest, OfferedOnlyWhereATranscriptCanGo) {
    {
        SCOPED_TRACE("no recording");
        // Without a recording the action stays disabled even though the menu was refreshed.
        TranscriptRig rig(false);
        Q_EMIT rig.view->PopupMenu()->aboutToShow();
        EXPECT_FALSE(rig.commands.ImportAction()->isEnabled());
    }
    TranscriptRig rig;
    rig.ThreeSections();
    rig.Choose(rig.Write("t.txt", "Hello.\n"));
    // An invalid index clears the focus while the three sections remain.
    rig.view->setCurrentIndex({});
    Q_EMIT rig.view->PopupMenu()->aboutToShow();
    EXPECT_FALSE(rig.commands.ImportAction()->isEnabled()) << "paragraphs but no focus";
    // With the action disabled, ImportText must return before the chooser is called, which chosen
    // == 0 confirms.
    rig.commands.ImportText();
    EXPECT_EQ(rig.chosen, 0);
    rig.view->FocusParagraph(rig.Find("C"));
    // Either menu's aboutToShow refreshes the state; here the second menu re-enables the action
    // once C is focused.
    Q_EMIT rig.menu.aboutToShow();
    EXPECT_TRUE(rig.commands.ImportAction()->isEnabled());
    // A cancelled choice changes nothing.
    const std::string before = rig.Tree();
    rig.Choose("");
    rig.commands.ImportText();
    EXPECT_EQ(rig.Tree(), before);
    EXPECT_TRUE(rig.messages.boxes.empty());
}

} // namespace
} // namespace vorel::test
