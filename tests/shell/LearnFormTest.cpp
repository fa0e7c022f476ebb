/*
 * Exercises the main learning window against real program objects whose server root is a closed
 * port and whose sound output is a recording device that the tests advance by hand. FormRig owns
 * the temporary program and lesson folders. It installs the device before building the window and
 * opens a one-sentence local lesson. The tests then drive playback, the loop-count input, the
 * close handler and the splitter through the window's accessors. Several tests build objects and a
 * window twice on one program folder to show that settings kept in its database outlive the first
 * pair. Posted events are flushed by hand because the window applies some requests only on a later
 * event-loop turn.
 */
#include "shell/qt/LearnForm.h"

#include "AudioTestSupport.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "foundation/MainThreadQueue.h"
#include "foundation/TextCodec.h"
#include "lesson/LessonDocument.h"
#include "lesson/qt/DirTreeCtrl.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "shell/SystemInfo.h"
#include "shell/qt/AboutForm.h"
#include "shell/qt/ProgramObjects.h"
#include "shell/qt/ThanksForm.h"
#include "shell/qt/VorelApplication.h"
#include "support/ClosedPort.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vorel::test {
namespace {

// Ten million ticks per second, so one tick is 100 ns; the fixture sentence runs from kSecond to 2
// * kSecond, that is 1 s to 2 s.
constexpr int64_t kSecond = 10'000'000;

// A main window whose catalog part is a flag, on a recording sound device.
class TestForm : public LearnForm {
public:
    using LearnForm::LearnForm;
    // Read by CatalogModified; the close tests set it to decide whether the window has catalog
    // changes to ask about.
    bool catalogModified = false;
    // Counts SaveCatalog calls so a test can tell whether closing saved the catalog.
    int catalogSaves = 0;

protected:
    bool CatalogModified() const override { return catalogModified; }
    // Clearing the flag after counting means a second close finds no catalog changes left.
    void SaveCatalog() override {
        ++catalogSaves;
        catalogModified = false;
    }
};

// Members are built top to bottom, so objects gets the closed port's root before the constructor
// builds the window, and they are destroyed in reverse.
struct FormRig {
    TempDir programDir;
    TempDir lessonDir;
    ClosedPort noServer;
    ProgramObjects objects{noServer.Root()};
    // Not owning: the unique pointer is moved into CreateDevice, and this pointer lets tests
    // advance and inspect the device.
    RecordingSoundDevice* device = nullptr;
    std::unique_ptr<TestForm> form;
    int doneSeen = 0;

    FormRig() {
        // The raw pointer is taken before the move, since recording is empty afterwards.
        auto recording = std::make_unique<RecordingSoundDevice>();
        device = recording.get();
        objects.AudioOut().CreateDevice(std::move(recording));
        // The device is already installed in the audio output when the window is built.
        form = std::make_unique<TestForm>(objects, programDir.Path().string());
    }
    // The window goes first, while the program objects and temporary folders still exist.
    ~FormRig() { form.reset(); }

    // A local lesson of the fixture with one sentence of 1 s.
    void OpenLesson() {
        // Copying into the lesson folder keeps anything the window writes beside the MP3, such as
        // lesson.info, inside the temporary folder.
        const std::string mp3 = lessonDir.File("lesson.mp3");
        std::filesystem::copy_file(AudioFixturePath("cbr48-mono.mp3"), mp3,
                                   std::filesystem::copy_options::overwrite_existing);
        form->OpenLocalLesson(mp3);
        InfoTreeCtrl& view = form->LessonView();
        InfoListClass1& paragraphs = form->Lesson().Paragraphs();
        // A top-level paragraph named "1" from 1 s to 2 s, added after opening so it is the
        // lesson's only one.
        paragraphs.AddParagraph(nullptr, "1", kSecond, 2 * kSecond, "", "");
        // The row is rebuilt because the paragraph went into the list directly, then focused so
        // playback has a selection.
        view.RebuildRows();
        view.FocusParagraph(paragraphs.Root()->FirstChild);
        // Delivers what opening and focusing posted, so the buttons reflect the selection before
        // the test reads them.
        QCoreApplication::sendPostedEvents();
    }
    // Each helper reports whether its button is enabled; the playback tests follow these three
    // states.
    bool Play() const { return form->PlayButton()->isEnabled(); }
    bool Pause() const { return form->PauseButton()->isEnabled(); }
    bool Stop() const { return form->StopButton()->isEnabled(); }
};

TEST(LearnForm, BuildsItsPanelsMenuAndButtons) {
    FormRig rig;
    LearnForm& form = *rig.form;
    const QList<QAction*> items = form.AssistMenu()->actions();
    EXPECT_EQ(form.AssistMenu()->title(), QStringLiteral("(&F)辅助功能"));
    ASSERT_TRUE(items.contains(form.AccountItemsEnd()));
    // The thanks item must sit directly after the account items' end marker.
    EXPECT_EQ(items.indexOf(form.AccountItemsEnd()) + 1, items.indexOf(form.ThanksItem()));
    EXPECT_EQ(form.ThanksItem()->text(), QStringLiteral("致谢..."));
    EXPECT_EQ(form.AboutItem()->text(), QStringLiteral("关于..."));
    EXPECT_EQ(form.OpenLocalItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));

    EXPECT_TRUE(form.LoginButton()->isEnabled());
    // Logged out: a change of password could only fail.
    EXPECT_FALSE(form.PasswordButton()->isEnabled());
    EXPECT_FALSE(form.PlayButton()->isEnabled());
    EXPECT_FALSE(form.PauseButton()->isEnabled());
    EXPECT_FALSE(form.StopButton()->isEnabled());
    EXPECT_FALSE(form.SaveButton()->isVisible());
    EXPECT_EQ(form.PlayButton()->toolTip(), QStringLiteral("播放当前选择的段落"));
    EXPECT_EQ(form.LoopCountEdit()->value(), 1); // the input's own count on a fresh database
    EXPECT_EQ(form.UserNameLabel()->toolTip(), QStringLiteral("当前注册的用户名称"));
    form.SetUserName(Local("张三"));
    EXPECT_EQ(form.UserNameLabel()->text(), QStringLiteral("张三"));

    // What the construction queued is done; the catalog's request reaches
    // the window on the next turn.
    QCoreApplication::sendPostedEvents();
    // Emitting alone does not show the save button yet; the request is applied only when posted
    // events are delivered.
    Q_EMIT form.CatalogView().Requested(ViewRequest::ShowSave);
    EXPECT_FALSE(form.SaveButton()->isVisible());
    // Play is enabled through the playback object, and the next flush delivers the pending save
    // request together with it.
    form.Playback().SetPlayEnabled(true);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(form.SaveButton()->isVisible());
    EXPECT_TRUE(form.PlayButton()->isEnabled());
    form.Playback().SetPlayEnabled(false);
    // Hiding goes through the same queue, so nothing changes until the next flush.
    Q_EMIT form.CatalogView().Requested(ViewRequest::HideSave);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(form.PlayButton()->isEnabled());
    EXPECT_FALSE(form.SaveButton()->isVisible());
}

// One program folder serves two window lifetimes; the inner scope destroys the first objects and
// window before the second pair opens the same database.
TEST(LearnForm, LoopCountGoesToTheInputAndSurvivesARestart) {
    TempDir programDir;
    ClosedPort noServer;
    {
        ProgramObjects first(noServer.Root());
        LearnForm form(first, programDir.Path().string());
        // A fresh database: the edit shows the count playback uses.
        EXPECT_EQ(form.LoopCountEdit()->value(), first.AudioIn().LoopCount());
        EXPECT_EQ(form.LoopCountEdit()->value(), 1);
        // Changing the input passes the count straight to the audio input.
        form.LoopCountEdit()->setValue(5);
        EXPECT_EQ(first.AudioIn().LoopCount(), 5);
    }
    ProgramObjects objects(noServer.Root());
    // A new audio input starts at 1 by itself; only building the window loads 5 from the database
    // into it.
    EXPECT_EQ(objects.AudioIn().LoopCount(), 1);
    LearnForm again(objects, programDir.Path().string());
    EXPECT_EQ(again.LoopCountEdit()->value(), 5);
    EXPECT_EQ(objects.AudioIn().LoopCount(), 5);
}

// "查看" holds the lesson view's time column item; hiding the column (from
// the menu or the view's pop-up) is kept in the database across restarts.
TEST(LearnForm, TheTimeColumnsStateSurvivesARestart) {
    TempDir programDir;
    ClosedPort noServer;
    // Looks the item up by menu and item text, returning null when absent, so the test proves the
    // menu holds the view's own item.
    const auto viewMenuItem = [](LearnForm& form) {
        for (QAction* menu : form.menuBar()->actions())
            if (menu->text() == QStringLiteral("(&V)查看") && menu->menu())
                for (QAction* item : menu->menu()->actions())
                    if (item->text() == QStringLiteral("显示时间列"))
                        return item;
        return static_cast<QAction*>(nullptr);
    };
    // First pass: shown by default, then hidden by the trigger; second pass: reads hidden and
    // shows it again, so the final window must see it shown.
    for (const bool shownBefore : {true, false}) {
        SCOPED_TRACE(shownBefore);
        ProgramObjects objects(noServer.Root());
        LearnForm form(objects, programDir.Path().string());
        InfoTreeCtrl& view = form.LessonView();
        QAction* item = viewMenuItem(form);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item, view.TimeColumnItem());
        EXPECT_EQ(view.TimeColumnShown(), shownBefore);
        item->trigger();
        EXPECT_EQ(view.TimeColumnShown(), !shownBefore);
    }
    ProgramObjects objects(noServer.Root());
    LearnForm again(objects, programDir.Path().string());
    EXPECT_TRUE(again.LessonView().TimeColumnShown());
}

TEST(LearnForm, ButtonsFollowPlayPauseResumeStopAndTheEndOfARun) {
    FormRig rig;
    rig.OpenLesson();
    LearnForm& form = *rig.form;
    TDXAudioOut& out = rig.objects.AudioOut();
    EXPECT_TRUE(rig.Play());

    // Each run plays the 1 s sentence three times.
    form.LoopCountEdit()->setValue(3);
    form.Playback().Play();
    // The worker takes the run up on its own thread.
    ASSERT_TRUE(WaitForWorker(out, *rig.device));
    EXPECT_EQ(out.Status(), AudioStatus::Playing);
    EXPECT_FALSE(rig.Play());
    EXPECT_TRUE(rig.Pause());
    EXPECT_TRUE(rig.Stop());
    // Play while playing changes nothing.
    form.Playback().Play();
    EXPECT_EQ(out.Status(), AudioStatus::Playing);

    form.Playback().Pause();
    EXPECT_EQ(out.Status(), AudioStatus::Paused);
    EXPECT_TRUE(rig.Play());
    EXPECT_FALSE(rig.Pause());
    EXPECT_TRUE(rig.Stop());
    // While paused the play button's tip offers to continue, and it goes back to the plain play
    // tip once playing resumes.
    EXPECT_EQ(form.PlayButton()->toolTip(), QStringLiteral("继续播放"));

    form.Playback().Play();
    ASSERT_TRUE(WaitForWorker(out, *rig.device));
    EXPECT_EQ(out.Status(), AudioStatus::Playing);
    EXPECT_EQ(form.PlayButton()->toolTip(), QStringLiteral("播放当前选择的段落"));

    form.Playback().Stop();
    EXPECT_EQ(out.Status(), AudioStatus::Idle);
    EXPECT_TRUE(rig.Play());
    EXPECT_FALSE(rig.Pause());
    EXPECT_FALSE(rig.Stop());

    // A run of three passes ends by itself: OnDone resets the buttons.
    const int64_t before = rig.device->Played().size();
    form.Playback().Play();
    PlayOut(out, *rig.device, int64_t{1} << 30);
    // The buttons reset only after the end of the run reaches the main thread, hence the pumping.
    ASSERT_TRUE(PumpUntil([&] { return rig.Play(); }));
    EXPECT_FALSE(rig.Pause());
    EXPECT_FALSE(rig.Stop());
    // Bytes in one second at two bytes per sample: rate times channels times 2, e.g. 48000 Hz mono
    // gives 96000.
    const int64_t oneSecond = out.SampleRate() * out.Channels() * 2;
    // Three passes of the 1 s sentence must add exactly three seconds' worth of bytes.
    EXPECT_EQ(static_cast<int64_t>(rig.device->Played().size()) - before, 3 * oneSecond);
}

TEST(LearnForm, TheStatusBarShowsTheSentencesTimeAndThePassHeard) {
    struct Case {
        int loops;
        QString first;  // the first pass of the sentence at 1 s to 2 s
        QString second; // once the device plays its second pass
    };
    // A count of 0 repeats without end, so its label gives the pass number with no total.
    const std::vector<Case> cases = {
        {3, QStringLiteral("句子 0:01.0–0:02.0（1.0 秒），第 1/3 遍"),
         QStringLiteral("句子 0:01.0–0:02.0（1.0 秒），第 2/3 遍")},
        {0, QStringLiteral("句子 0:01.0–0:02.0（1.0 秒），一直重复，第 1 遍"),
         QStringLiteral("句子 0:01.0–0:02.0（1.0 秒），一直重复，第 2 遍")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loops);
        FormRig rig;
        rig.OpenLesson();
        LearnForm& form = *rig.form;
        EXPECT_EQ(form.PlayInfoLabel()->text(), QString());
        // Setting loops + 1 first makes the next call a real change, so the count is delivered
        // even when it equals the input's current 1.
        form.LoopCountEdit()->setValue(c.loops + 1);
        form.LoopCountEdit()->setValue(c.loops);
        form.Playback().Play();
        TDXAudioOut& out = rig.objects.AudioOut();
        ASSERT_TRUE(WaitForWorker(out, *rig.device));
        EXPECT_EQ(form.PlayInfoLabel()->text(), c.first);
        // Both buffers hold decoded audio of later passes by now; the label
        // follows the device, not the decoder.
        const auto oneSecond = static_cast<uint32_t>(out.SampleRate() * out.Channels() * 2);
        // Four bytes short of the end of one second, so the device is still inside the first pass.
        rig.device->Advance(oneSecond - 4);
        ASSERT_TRUE(WaitForWorker(out, *rig.device));
        // Gives the label 200 ms to change too early; the result is ignored and the next check
        // expects the first pass still.
        PumpUntil([&] { return form.PlayInfoLabel()->text() != c.first; },
                  std::chrono::milliseconds(200));
        EXPECT_EQ(form.PlayInfoLabel()->text(), c.first);
        // Eight more bytes carry the device four bytes into the second pass.
        rig.device->Advance(8);
        ASSERT_TRUE(PumpUntil([&] { return form.PlayInfoLabel()->text() == c.second; }));
        form.Playback().Pause();
        EXPECT_EQ(form.PlayInfoLabel()->text(), c.second); // paused, still this pass
        form.Playback().Stop();
        // Stopping clears the label.
        EXPECT_EQ(form.PlayInfoLabel()->text(), QString());
    }
}

TEST(LearnForm, CloseHandlerAsksOnlyWithChangesAndSavesOnOk) {
    struct Case {
        const char* name;
        bool catalog;
        bool lesson;
        std::deque<bool> answers;
        size_t questions;
        bool closed;
        bool saved;
    };
    // Answers go to the confirm boxes in order: with no changes nothing is asked, the first answer
    // decides saving, and after a refusal a second answer decides whether to close anyway.
    const std::vector<Case> cases = {
        {"nothing modified", false, false, {}, 0, true, false},
        {"save", true, true, {true}, 1, true, true},
        {"leave without saving", false, true, {false, true}, 2, true, false},
        {"keep the window", true, false, {false, false}, 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormRig rig;
        rig.OpenLesson();
        rig.form->catalogModified = c.catalog;
        rig.form->Lesson().SetInfoModified(c.lesson);
        RecordingMessageHelpers boxes;
        boxes.confirmAnswers = c.answers;
        rig.form->show();
        EXPECT_EQ(rig.form->close(), c.closed);
        EXPECT_EQ(boxes.boxes.size(), c.questions);
        // The catalog is saved only when the user chose to save and it had changes.
        EXPECT_EQ(rig.form->catalogSaves > 0, c.saved && c.catalog);
        // The lesson file is written beside the MP3 only when saving with lesson changes.
        EXPECT_EQ(std::filesystem::exists(rig.lessonDir.File("lesson.info")), c.saved && c.lesson);
        if (!c.closed) {
            // A window kept open must still hold its unsaved catalog changes.
            EXPECT_TRUE(rig.form->catalogModified);
        }
    }
}

TEST(LearnForm, AFailingSaveKeepsTheWindowOpenWithItsChanges) {
    FormRig rig;
    rig.OpenLesson();
    rig.form->Lesson().SetInfoModified(true);
    // The lesson's file cannot be replaced: a folder stands in its place.
    std::filesystem::create_directory(rig.lessonDir.File("lesson.info"));
    // A file inside keeps the folder non-empty, so it cannot just be removed to write the lesson
    // file.
    std::ofstream(rig.lessonDir.File("lesson.info") + "/keep") << "x";
    RecordingMessageHelpers boxes;
    boxes.confirmAnswers = {true};
    rig.form->show();
    EXPECT_FALSE(rig.form->close());
    // The first box is the save question, the second the error from the failed save.
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].kind, RecordingMessageHelpers::Kind::Error);
    // The lesson's changes are still marked, so nothing is lost.
    EXPECT_TRUE(rig.form->Lesson().InfoModified());
}

TEST(LearnForm, TheCatalogKeepsItsShareOfAWideWindow) {
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        FormRig rig;
        // Leaving any maximised state first lets resize set the window to the given size.
        rig.form->setWindowState(Qt::WindowNoState);
        rig.form->resize(size);
        rig.form->show();
        QCoreApplication::processEvents();
        const int whole = rig.form->Splitter()->width();
        const int catalog = rig.form->CatalogPanel()->width();
        // The catalog must take between a quarter and a half of the splitter, e.g. 320 to 640
        // pixels of a splitter 1280 wide.
        EXPECT_GE(catalog * 4, whole) << catalog << " of " << whole;
        EXPECT_LE(catalog * 2, whole) << catalog << " of " << whole;
    }
}

TEST(LearnForm, TitleNamesTheLocalLesson) {
    VorelApplication::SetTitle(QStringLiteral("Vorel"));
    FormRig rig;
    rig.OpenLesson();
    // The title joins the application title and the MP3's name without its extension.
    EXPECT_EQ(rig.form->windowTitle(), QStringLiteral("Vorel - lesson"));
    // Opening a local lesson shows the save button.
    EXPECT_TRUE(rig.form->SaveButton()->isVisible());
}

TEST(AboutForm, CaptionVersionAndMemory) {
    VorelApplication::SetTitle(QStringLiteral("Vorel"));
    AboutForm about(nullptr);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Vorel - 关于"));
    EXPECT_EQ(about.VersionLine()->text(), QStringLiteral("版本：0.1.31-309"));
    EXPECT_FALSE(about.Logo()->pixmap().isNull());
    // Only the unit is checked, since the amount depends on the machine.
    EXPECT_TRUE(about.TotalMemory()->text().endsWith(QStringLiteral(" KB")));
    ThanksForm thanks(nullptr);
    EXPECT_EQ(thanks.windowTitle(), QStringLiteral("Vorel - 致谢"));
}

TEST(SystemInfo, FactsAndTheirForms) {
    // Bytes are divided by 1024 and grouped in thousands: 524,288,000 / 1024 = 512,000.
    EXPECT_EQ(SystemInfo::FormatKilobytes(524'288'000), "512,000 KB");
    // Division truncates, so less than one kilobyte shows as 0.
    EXPECT_EQ(SystemInfo::FormatKilobytes(1023), "0 KB");
    // 2^40 / 1024 = 2^30 = 1,073,741,824, a byte count beyond 32 bits.
    EXPECT_EQ(SystemInfo::FormatKilobytes(uint64_t{1} << 40), "1,073,741,824 KB");
    // NAME and VERSION_ID are joined and the kernel string goes in parentheses; PRETTY_NAME is not
    // used.
    EXPECT_EQ(SystemInfo::OperatingSystemFrom("PRETTY_NAME=\"x\"\nNAME=\"Debian GNU/Linux\"\n"
                                              "VERSION_ID=\"12\"\n",
                                              "Linux 6.1.0"),
              "Debian GNU/Linux 12 (Linux 6.1.0)");
    // Empty input gives an empty name rather than stray parentheses.
    EXPECT_EQ(SystemInfo::OperatingSystemFrom("", ""), "");
    const std::string meminfo =
        "MemTotal:       16384 kB\nMemFree: 1 kB\nMemAvailable:   2048 kB\n";
    // The kB value after the key is multiplied by 1024; a key not in the text gives 0.
    EXPECT_EQ(SystemInfo::MemInfoBytes(meminfo, "MemTotal"), 16384u * 1024);
    EXPECT_EQ(SystemInfo::MemInfoBytes(meminfo, "MemAvailable"), 2048u * 1024);
    EXPECT_EQ(SystemInfo::MemInfoBytes(meminfo, "Missing"), 0u);
    EXPECT_GT(SystemInfo::TotalMemory(), 0u);
}

} // namespace
} // namespace vorel::test
