// "导入文本..." in the main window: a learner opens an MP3 alone and imports
// its transcript from the 编辑 menu.
#include "lesson/making/qt/TranscriptCommands.h"

#include "AudioTestSupport.h"
#include "LessonChecks.h"
#include "audio/TDXAudioOut.h"
#include "foundation/TextCodec.h"
#include "lesson/LessonDocument.h"
#include "lesson/LessonFiles.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "shell/qt/LearnForm.h"
#include "shell/qt/ProgramObjects.h"
#include "support/ClosedPort.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"

#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vorel::test {
namespace {

// Matches the menu-bar entry by its exact text, mnemonic prefix included. It returns nullptr when
// there is none, so the ASSERT below fails cleanly instead of crashing on a null menu.
QMenu* EditMenu(LearnForm& form) {
    for (QAction* item : form.menuBar()->actions())
        if (item->menu() && item->text() == QStringLiteral("(&E)编辑"))
            return item->menu();
    return nullptr;
}

TEST(TranscriptMainWindowTest, AnMp3AloneGetsItsTranscriptFromTheEditMenu) {
    TempDir programDir;
    TempDir lessonDir;
    // A port nobody listens on supplies the server root, so building ProgramObjects reaches no
    // real server.
    ClosedPort noServer;
    RecordingMessageHelpers messages;
    ProgramObjects objects{noServer.Root()};
    // The audio output gets its device before LearnForm is built from these objects.
    objects.AudioOut().CreateDevice(std::make_unique<RecordingSoundDevice>());
    LearnForm form(objects, programDir.Path().string());

    QMenu* edit = EditMenu(form);
    ASSERT_NE(edit, nullptr);
    // Finding the commands object as a child of the form shows the form owns it.
    auto* commands = form.findChild<TranscriptCommands*>();
    ASSERT_NE(commands, nullptr);
    EXPECT_TRUE(edit->actions().contains(commands->ImportAction()));
    EXPECT_TRUE(form.LessonView().PopupMenu()->actions().contains(commands->ImportAction()));
    Q_EMIT edit->aboutToShow();
    // No lesson is open yet, so even a refreshed menu leaves the action disabled.
    EXPECT_FALSE(commands->ImportAction()->isEnabled()) << "no lesson yet";

    const std::string mp3 = lessonDir.File("talk.mp3");
    std::filesystem::copy_file(std::string(VOREL_LESSON_FIXTURES) + "/speech-no-pause.mp3", mp3);
    form.OpenLocalLesson(mp3);
    // Plain UTF-8 with no translations: one line for each of the five spoken sentences.
    std::ofstream(lessonDir.File("talk.txt"))
        << "Good morning, everyone.\nToday we are going to talk about the weather in spring.\n"
           "It rains a lot.\nMany people carry an umbrella when they leave home in the morning, "
           "just in case.\nDo you like the rain?\n";
    // The chooser returns the text file directly, so trigger() shows no dialog.
    commands->SetFileChooser([&] { return lessonDir.File("talk.txt"); });
    Q_EMIT edit->aboutToShow();
    ASSERT_TRUE(commands->ImportAction()->isEnabled());
    commands->ImportAction()->trigger();

    EXPECT_TRUE(messages.boxes.empty());
    const auto sentences = Sentences(form.Lesson().Paragraphs());
    ASSERT_EQ(sentences.size(), 5u);
    EXPECT_EQ(sentences[2]->ForeignText, "It rains a lot.");
    EXPECT_TRUE(form.Lesson().InfoModified());
    // The status bar reports the sentence count after the import.
    EXPECT_EQ(form.statusBar()->currentMessage(),
              QStringLiteral("已按文本分成 5 句（按文本长度对齐停顿）"));
    // The focus lands on the first sentence, which is the first child of the new top-level
    // section.
    EXPECT_EQ(form.LessonView().FocusedParagraph(),
              form.Lesson().Paragraphs().Root()->FirstChild->FirstChild);
    // Saved where the lesson belongs, the sentences come back.
    EXPECT_TRUE(form.Lesson().SaveLesson());
    InfoListClass1 saved;
    LessonFiles::LoadInfoFile(lessonDir.File("talk.info"), saved);
    EXPECT_EQ(SentenceBounds(saved), SentenceBounds(form.Lesson().Paragraphs()));
}

} // namespace
} // namespace vorel::test
