/*
 * Checks the lesson-making side of the main window. Opening an MP3 imports a subtitle file of the
 * same base name from its folder, unless a lesson file is already there. The view and edit menus
 * carry the making commands, and the waveform strip sits under the lesson view. WindowRig builds
 * program objects against a closed port and a recording sound device, writes companion files into
 * a temporary lesson folder and finds menus by title. Each case reads its result from the lesson
 * document, the notice label and the recorded message boxes.
 */
#include "shell/qt/LearnForm.h"

#include "AudioTestSupport.h"
#include "foundation/MainThreadQueue.h"
#include "foundation/TextCodec.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonDocument.h"
#include "lesson/LessonFiles.h"
#include "lesson/making/RecordingAnalyser.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "lesson/qt/LessonMakingCommands.h"
#include "lesson/qt/WaveformStrip.h"
#include "shell/qt/ProgramObjects.h"
#include "support/ClosedPort.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

// The main window's lesson-making parts: an MP3 opened with the subtitles
// beside it, the view menu's waveform strip, the edit menu's commands.

namespace vorel::test {
namespace {

struct WindowRig {
    TempDir programDir;
    TempDir lessonDir;
    ClosedPort noServer;
    ProgramObjects objects{noServer.Root()};
    std::unique_ptr<LearnForm> form;

    WindowRig() {
        // Marks the test thread as the main thread before the window is built.
        MainThreadQueue::MarkMainThread();
        objects.AudioOut().CreateDevice(std::make_unique<RecordingSoundDevice>());
        form = std::make_unique<LearnForm>(objects, programDir.Path().string());
    }
    ~WindowRig() { form.reset(); }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = lessonDir.File(name);
        // Binary mode writes the CRLF line ends of the SRT text unchanged.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Mp3() {
        const std::string path = lessonDir.File("talk.mp3");
        std::filesystem::copy_file(AudioFixturePath("cbr48-mono.mp3"), path,
                                   std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    QMenu* Menu(const QString& title) {
        for (QAction* action : form->menuBar()->actions())
            if (action->text() == title)
                return action->menu();
        // Null when no top-level menu has that text.
        return nullptr;
    }
};

// Two cues with CRLF line ends, each with an English line and a translation.
const char* const kGoodSrt =
    "1\r\n00:00:00,500 --> 00:00:01,200\r\nGood morning.\r\n早上好。\r\n\r\n"
    "2\r\n00:00:01,300 --> 00:00:02,000\r\nSee you.\r\n再见。\r\n";
// Three timed lines, so an LRC import gives three sentences where the SRT gives two.
const char* const kLrc = "[00:00.50]Good morning.\n[00:01.30]See you.\n[00:01.80]Bye.\n";
// The second cue has no "-->" (line 6).
const char* const kBrokenSrt = "1\n00:00:00,500 --> 00:00:01,200\nGood morning.\n\n2\n"
                               "00:00:01,300 00:00:02,000\nSee you.\n";

// One scenario: the files written beside talk.mp3 and what opening it must produce.
struct CompanionCase {
    std::string name;
    std::map<std::string, std::string> files; // beside talk.mp3
    bool withLessonFile;                      // talk.info with one paragraph "mine"
    int sentences;                            // -1: no section at all
    std::string notice;                       // in the status bar ("" : none)
    std::string error;                        // in an error box ("" : none)
};

TEST(LessonMakingWindow, AnMp3OpensWithTheSubtitlesBesideIt) {
    // Only a file with the MP3's base name counts, in any case of extension; SRT is taken over LRC
    // and the unused one is named; an existing lesson file stops the import; a parse error names
    // its line.
    const CompanionCase cases[] = {
        {"an SRT", {{"talk.srt", kGoodSrt}}, false, 2, "已导入字幕：talk.srt（2 句）", ""},
        {"SRT wins over LRC",
         {{"talk.srt", kGoodSrt}, {"talk.lrc", kLrc}},
         false,
         2,
         "未用 talk.lrc",
         ""},
        {"an LRC in capitals", {{"talk.LRC", kLrc}}, false, 3, "已导入字幕：talk.LRC（3 句）", ""},
        {"another name is not beside it", {{"other.srt", kGoodSrt}}, false, -1, "", ""},
        {"a lesson file wins", {{"talk.srt", kGoodSrt}}, true, -1, "", ""},
        {"a damaged SRT", {{"talk.srt", kBrokenSrt}}, false, -1, "", "第6行"},
    };
    for (const CompanionCase& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRig rig;
        for (const auto& [name, text] : c.files)
            rig.Write(name, text);
        if (c.withLessonFile) {
            InfoListClass1 mine;
            // One paragraph from 0 to 1 s, ten million ticks.
            mine.AddParagraph(nullptr, "mine", 0, 10'000'000, "", "");
            LessonFiles::SaveInfoFile(mine, rig.lessonDir.File("talk.info"));
        }
        RecordingMessageHelpers boxes;
        rig.form->OpenLocalLesson(rig.Mp3());
        LessonDocument& lesson = rig.form->Lesson();
        // The recording is open in every case.
        EXPECT_TRUE(lesson.HasAudio());
        EXPECT_EQ(lesson.LessonName(), "talk");
        // The first top-level paragraph holds the imported sentences as its children.
        LinkNode* section = lesson.Paragraphs().Root()->FirstChild;
        if (c.sentences < 0) {
            // Nothing imported: the lesson file's paragraph or none.
            if (c.withLessonFile)
                EXPECT_EQ(InfoListClass1::Record(section)->Description, "mine");
            else
                EXPECT_EQ(section, nullptr);
            EXPECT_FALSE(lesson.InfoModified());
        } else {
            ASSERT_NE(section, nullptr);
            EXPECT_EQ(section->ChildCount, c.sentences);
            EXPECT_EQ(InfoListClass1::Record(section->FirstChild)->ForeignText, "Good morning.");
            EXPECT_TRUE(lesson.InfoModified());
            // One step: undone, the lesson is the bare recording again.
            ASSERT_TRUE(lesson.Undo());
            EXPECT_EQ(lesson.Paragraphs().Root()->ChildCount, 0);
            EXPECT_FALSE(lesson.InfoModified());
        }
        const QString notice = rig.form->NoticeLabel()->text();
        if (c.notice.empty())
            EXPECT_FALSE(notice.contains(QStringLiteral("字幕"))) << notice.toStdString();
        else
            EXPECT_TRUE(notice.contains(QString::fromStdString(c.notice))) << notice.toStdString();
        if (c.error.empty()) {
            EXPECT_TRUE(boxes.boxes.empty());
        } else {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].kind, RecordingMessageHelpers::Kind::Error);
            // The expected fragment is converted with Local before the search, and the box text is
            // converted to UTF-8 for the failure message.
            EXPECT_NE(boxes.boxes[0].text.find(Local(c.error)), std::string::npos)
                << TextCodec::ToUtf8(boxes.boxes[0].text);
        }
    }
}

TEST(LessonMakingWindow, MenusHoldTheCommandsAndTheStripSitsUnderTheLessonView) {
    WindowRig rig;
    QMenu* view = rig.Menu(QStringLiteral("(&V)查看"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->actions().contains(rig.form->Making().StripAction()));
    QMenu* edit = rig.Menu(QStringLiteral("(&E)编辑"));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->actions().contains(rig.form->Making().AutoSplitAction()));
    EXPECT_TRUE(edit->actions().contains(rig.form->Making().SnapAction()));
    WaveformStrip* strip = rig.form->Making().Strip();
    // Sharing the lesson view's parent is what places the strip under the view.
    EXPECT_EQ(strip->parentWidget(), rig.form->LessonView().parentWidget());
    EXPECT_TRUE(rig.form->isAncestorOf(strip));

    // Opened alone, the MP3 is split into sentences from the edit menu.
    rig.form->OpenLocalLesson(rig.Mp3());
    // The pump waits until the analyser has a current recording after opening.
    ASSERT_TRUE(PumpUntil([&] { return rig.form->Making().Analyser().Current() != nullptr; }));
    // The signal is emitted by hand, as if the edit menu were opening, so enabled states are read
    // after it.
    Q_EMIT edit->aboutToShow();
    EXPECT_TRUE(rig.form->Making().AutoSplitAction()->isEnabled());
    // The undo item's enabled state must match the lesson's undo state.
    EXPECT_TRUE(rig.form->UndoItem()->isEnabled() == rig.form->Lesson().CanUndo());
}

} // namespace
} // namespace vorel::test
