/*
 * Registers screenshots of the main learning window and of the paragraph editor, about and thanks
 * dialogs. The main-window scene runs the real window against a loopback server. It signs in,
 * downloads the catalog built by MainCatalog, opens the local lesson built by MakeLesson, waits
 * for the recording analysis, and focuses a sentence. It then saves the window at three sizes,
 * along with its pop-up menu and its edit menu. Each server reply must be scripted just before the
 * call that consumes it. The other scenes fill the editor's fields directly, or only set the title
 * and build the dialog.
 */
#include "Screenshot.h"

#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "foundation/MainThreadQueue.h"
#include "foundation/TextCodec.h"
#include "lesson/DirListClass1.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonDocument.h"
#include "lesson/LessonFiles.h"
#include "lesson/making/RecordingAnalyser.h"
#include "lesson/qt/DirTreeCtrl.h"
#include "lesson/qt/InfoInputForm.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "lesson/qt/LessonMakingCommands.h"
#include "net/NetClass.h"
#include "net/NetTestSupport.h"
#include "shell/qt/AboutForm.h"
#include "shell/qt/LearnForm.h"
#include "shell/qt/ProgramObjects.h"
#include "shell/qt/ThanksForm.h"
#include "shell/qt/VorelApplication.h"
#include "support/TempDir.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>

namespace {

using vorel::Local;
using vorel::screenshots::Register;
using vorel::screenshots::Save;

// Times are counted in ticks of 100 ns, so one second is ten million ticks.
constexpr int64_t kSecond = 10'000'000;

// A small local lesson beside a copy of a spoken recording, its sentences
// cut where they are spoken.
std::string MakeLesson(const vorel::test::TempDir& dir) {
    const std::string mp3 = dir.File("第一课.mp3");
    std::filesystem::copy_file(VOREL_SPEECH_FIXTURES_DIR "/speech-dialogue.mp3", mp3);
    // One millisecond is 10,000 ticks. For example, 1'968 * kMs is 19,680,000 ticks, or 1.968 s.
    constexpr int64_t kMs = kSecond / 1000;
    vorel::InfoListClass1 tree;
    // Section a spans 0–6 s and holds sentences 1 and 2. Section b spans 6–12.3 s and holds
    // sentences 3 and 4. Each sentence lies inside its section's span.
    vorel::LinkNode* a = tree.AddParagraph(nullptr, Local("第一部分 问候"), 0, 6'000 * kMs, "", "");
    tree.AddParagraph(a, Local("第1句"), 400 * kMs, 1'968 * kMs, "Good morning, everyone.",
                      Local("大家早上好。"));
    tree.AddParagraph(a, Local("第2句"), 2'568 * kMs, 5'572 * kMs,
                      "Today we are going to talk about the weather in spring.",
                      Local("今天我们来谈谈春天的天气。"));
    vorel::LinkNode* b =
        tree.AddParagraph(nullptr, Local("第二部分 下雨"), 6'000 * kMs, 12'300 * kMs, "", "");
    tree.AddParagraph(b, Local("第3句"), 6'022 * kMs, 6'973 * kMs, "It rains a lot.",
                      Local("经常下雨。"));
    tree.AddParagraph(
        b, Local("第4句"), 7'673 * kMs, 12'002 * kMs,
        "Many people carry an umbrella when they leave home in the morning, just in case.",
        Local("很多人早上出门时都带一把伞，以防万一。"));
    // The info file is saved in the same folder as the recording, with the same base name. Only
    // the recording's path is returned.
    vorel::LessonFiles::SaveInfoFile(tree, dir.File("第一课.info"));
    return mp3;
}

// The catalog a loopback server hands out for the main window.
std::string MainCatalog() {
    vorel::DirListClass1 tree;
    // NewCurrent must come first on each call, because add fills the tree's current entry and then
    // attaches it under parent. It returns the new node so children can be added to it. Every
    // entry gets id 0.
    auto add = [&](vorel::LinkNode* parent, const char* name, const char* description) {
        tree.NewCurrent();
        tree.SetCurrentName(Local(name));
        tree.SetCurrentDescription(Local(description));
        tree.SetCurrentId(0);
        return tree.AddCurrent(parent);
    };
    vorel::LinkNode* english = add(nullptr, "英语", "英语听力课文");
    vorel::LinkNode* book = add(english, "新概念英语 第二册", "Practice and Progress");
    add(book, "Lesson 1 A private conversation", "私人谈话");
    add(book, "Lesson 2 Breakfast or lunch?", "早餐还是午餐？");
    add(nullptr, "法语", "Français");
    add(nullptr, "日语", "日本語の聴解");
    vorel::MemoryStreamClass stream;
    // The tree is serialised into a memory stream, and the stream's bytes are returned. The scene
    // compresses them before serving.
    tree.SaveToStream(stream, nullptr);
    return vorel::test::Contents(stream);
}

const Register mainWindow{
    QStringLiteral("main-window"), [](const QString& directory) {
        vorel::VorelApplication::SetTitle(QStringLiteral("Vorel"));
        vorel::test::LoopbackServer server;
        vorel::test::RecordingWindows windows;
        vorel::test::TempDir programDir;
        vorel::test::TempDir lessonDir;
        vorel::ProgramObjects objects(server.Root());
        objects.NetClient().SetTransferWindows(&windows);
        vorel::LearnForm form(objects, programDir.Path().string());
        // Each Script call sets the reply for the next request. This one must come right before
        // Authenticate, and the catalog script right before DownloadCatalog.
        server.Script({vorel::test::LoopbackServer::Ok("0 77")});
        objects.NetClient().Authenticate("learner", "pw");
        server.Script({vorel::test::LoopbackServer::Ok(vorel::test::Compressed(MainCatalog()))});
        form.CatalogView().DownloadCatalog();
        form.CatalogView().expandAll();
        form.ShowUser(Local("学习者"));
        form.OpenLocalLesson(MakeLesson(lessonDir));
        // The waveform strip drawn, not its "being analysed" line.
        while (form.Making().Analyser().Running())
            vorel::MainThreadQueue::CheckSynchronize(std::chrono::milliseconds(10));
        vorel::InfoTreeCtrl& view = form.LessonView();
        // Root's first child is section a. Its first child is sentence 1, and Next is sentence 2,
        // so the second sentence is focused.
        view.FocusParagraph(form.Lesson().Paragraphs().Root()->FirstChild->FirstChild->Next);
        // Clearing the window state undoes any maximised state, so the explicit resize determines
        // the captured size.
        form.setWindowState(Qt::WindowNoState);
        form.resize(1100, 640);
        Save(form, directory, QStringLiteral("main-window"));
        // The menus built from the action table: the lesson view's pop-up
        // and "(&E)编辑".
        view.UpdatePopupMenu();
        view.PopupMenu()->adjustSize();
        Save(*view.PopupMenu(), directory, QStringLiteral("main-window-popup"));
        for (QAction* menu : form.menuBar()->actions())
            if (menu->text() == QStringLiteral("(&E)编辑")) {
                // Emitting aboutToShow lets the menu update itself as it would just before
                // opening. It is then sized and captured without being opened.
                Q_EMIT menu->menu()->aboutToShow();
                menu->menu()->adjustSize();
                Save(*menu->menu(), directory, QStringLiteral("main-window-edit-menu"));
            }
        // The sizes a learner meets: a laptop and a maximised full-HD window.
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            form.resize(size);
            Save(form, directory,
                 QStringLiteral("main-window-%1x%2").arg(size.width()).arg(size.height()));
        }
    }};

const Register editor{QStringLiteral("paragraph-editor"), [](const QString& directory) {
                          vorel::TWMIn in;
                          vorel::TDXAudioOut out;
                          vorel::InfoInputForm form(in, out);
                          form.DescriptionEdit()->setText(QStringLiteral("第2句"));
                          form.ForeignTextEdit()->setText(QStringLiteral("I am fine, thank you."));
                          form.TranslationEdit()->setText(QStringLiteral("我很好，谢谢。"));
                          // In the same 100 ns ticks, 12'345'678'900 is 1234.56789 s (about 20 min
                          // 34.57 s), and the end is 1237.5 s. The span is therefore about 2.93 s.
                          form.SetStart(12'345'678'900);
                          form.SetEnd(12'375'000'000);
                          Save(form, directory, QStringLiteral("paragraph-editor"));
                      }};

const Register about{QStringLiteral("about"), [](const QString& directory) {
                         vorel::VorelApplication::SetTitle(QStringLiteral("Vorel"));
                         // With a null parent, the form is a top-level window.
                         vorel::AboutForm form(nullptr);
                         Save(form, directory, QStringLiteral("about"));
                     }};

const Register thanks{QStringLiteral("thanks"), [](const QString& directory) {
                          vorel::VorelApplication::SetTitle(QStringLiteral("Vorel"));
                          vorel::ThanksForm form(nullptr);
                          Save(form, directory, QStringLiteral("thanks"));
                      }};

} // namespace
