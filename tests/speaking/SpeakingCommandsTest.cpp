/*
 * Drives the speaking commands as a user would, through key clicks and menu triggers on a real
 * lesson view, and checks the take view, the item texts, the message boxes and the take store.
 * CommandsRig wires a two-sentence lesson to an output whose device plays only when a test
 * advances it, and a loopback microphone that hears that device. Because neither moves on by
 * itself, each test steps playback, capture and the main-thread queue together, and the results
 * repeat exactly.
 */
#include "speaking/qt/SpeakingCommands.h"

#include "AudioTestSupport.h"
#include "LoopbackCapture.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "foundation/ActionTable.h"
#include "foundation/MainThreadQueue.h"
#include "foundation/TextCodec.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonDocument.h"
#include "lesson/PlaybackController.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "speaking/qt/TakeView.h"
#include "speaking/qt/TakeWaveform.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace vorel::test {
namespace {

namespace fs = std::filesystem;
// Lesson times count 10,000,000 units a second, so the first sentence, kSecond / 2 to kSecond,
// lasts 0.5 s: 24000 frames at the 48000 frames a second these tests expect.
constexpr int64_t kSecond = 10'000'000;

// A main window's worth of parts around the recording commands: a lesson of
// two sentences on a recording device, and a microphone hearing that device.
struct CommandsRig {
    RecordingMessageHelpers boxes;
    TempDir dir;
    TWMIn in;
    TDXAudioOut out;
    // Owned by out once moved into CreateDevice; kept so tests can advance and inspect it.
    RecordingSoundDevice* device = nullptr;
    // Owned by commands after the move into SpeakingParts; tests reach through it to change the
    // microphone's settings.
    LoopbackCapture* mic = nullptr;
    std::optional<LessonDocument> lesson;
    std::optional<PlaybackController> playback;
    ActionTable actions;
    QMainWindow window;
    QMenu* menu = nullptr;
    QAction* saveItem = nullptr;
    // Owned by window, its parent.
    InfoTreeCtrl* view = nullptr;
    // Optional so the destructor can destroy it before clearing out.OnDone and stopping the
    // output.
    std::optional<SpeakingCommands> commands;

    CommandsRig() {
        auto recording = std::make_unique<RecordingSoundDevice>();
        device = recording.get();
        out.CreateDevice(std::move(recording));
        lesson.emplace(in, out, nullptr);
        playback.emplace(in, out);
        lesson->LoadAudioFile(AudioFixturePath("cbr48-mono.mp3"));
        lesson->SetLessonId("42");
        InfoListClass1& p = lesson->Paragraphs();
        // Takes are keyed by these same start and end times.
        p.AddParagraph(nullptr, "one", kSecond / 2, kSecond, Local("Guten Morgen"), "");
        p.AddParagraph(nullptr, "two", kSecond, 2 * kSecond, Local("Wie geht's?"), "");
        view = new InfoTreeCtrl(*lesson, *playback, in, out, actions, &window);
        view->RebuildRows();
        window.setCentralWidget(view);
        // Playback takes its current sentence from the view's focused row.
        playback->SetFocus({[this] { return view->FocusedParagraph(); }, {}});
        // A save item, a separator and a further item, so the delete test can check that the
        // commands put their entry straight after the save item.
        menu = window.menuBar()->addMenu(QStringLiteral("(&F)辅助功能"));
        saveItem = menu->addAction(QStringLiteral("另存为本地课程..."));
        menu->addSeparator();
        menu->addAction(QStringLiteral("检查新版本"));
        // One channel, heard 480 frames (10 ms at 48 kHz) late.
        auto capture = std::make_unique<LoopbackCapture>(*device, 1, 480);
        mic = capture.get();
        // The lambda supplies the loop count, fixed at 2, which the compare test counts as two
        // passes.
        commands.emplace(SpeakingParts{&window, window.addToolBar(QStringLiteral("工具")), menu,
                                       saveItem, view, &*lesson, &in, &out, &*playback, &actions,
                                       [] { return 2; }, dir.Path().string(), std::move(capture)});
        // The commands and the playback controller both learn that output ended through this one
        // callback.
        out.OnDone = [this](AudioOutputClass&) {
            commands->OutputDone();
            playback->Done();
        };
        view->setFocus();
        // Focuses sentence "one", so V and B act on {"42", kSecond / 2, kSecond}.
        view->FocusParagraph(lesson->Paragraphs().Root()->FirstChild);
    }
    ~CommandsRig() {
        // OnDone is cleared after this because its lambda dereferences commands, which is empty
        // from here on; only then is the output stopped.
        commands.reset();
        out.OnDone = nullptr;
        out.Stop(false);
    }
    // Repeats one step until pred holds, giving up after about 2000 steps or when WaitForWorker
    // fails. The device advances before the microphone pumps, since the loopback delivers only
    // what the device's clock has passed; queued main-thread work and Qt events then carry the
    // session's callbacks to the widgets.
    bool Drive(const std::function<bool()>& pred) {
        for (int steps = 0; !pred(); ++steps) {
            if (steps > 2000 || !WaitForWorker(out, *device))
                return false;
            device->Advance(1024);
            mic->Pump();
            MainThreadQueue::CheckSynchronize();
            QCoreApplication::processEvents();
        }
        return true;
    }
    std::vector<std::string> Texts(RecordingMessageHelpers::Kind kind) const {
        std::vector<std::string> texts;
        for (const auto& box : boxes.boxes)
            if (box.kind == kind)
                texts.push_back(box.text);
        return texts;
    }
};

// The take holds the 24000-frame sentence plus a 48000-frame (1 s) margin.
TEST(SpeakingCommands, TheKeyRecordsATakeAndTheViewShowsItAgainstTheOriginal) {
    CommandsRig rig;
    rig.commands->ShadowingItem()->setChecked(true);
    QTest::keyClick(rig.view, Qt::Key_V);
    // While recording, the record item offers to stop and compare is disabled.
    EXPECT_EQ(rig.commands->RecordItem()->text(), QStringLiteral("停止录音"));
    EXPECT_FALSE(rig.commands->CompareItem()->isEnabled());
    ASSERT_TRUE(rig.Drive([&] { return rig.commands->View().isVisible(); }));

    TakeView& view = rig.commands->View();
    EXPECT_EQ(view.SentenceLabel()->text(), QStringLiteral("Guten Morgen"));
    EXPECT_EQ(view.OriginalStrip().Samples().size(), 24000u);
    EXPECT_EQ(view.TakeStrip().Samples().size(), 24000u + 48000u);
    // The microphone heard the original itself, as loud as it is.
    EXPECT_EQ(view.LoudnessLabel()->text(), QStringLiteral("我的音量和原音相当"));
    EXPECT_EQ(rig.commands->RecordItem()->text(), QStringLiteral("录音"));
    EXPECT_TRUE(rig.commands->CompareItem()->isEnabled());
    EXPECT_EQ(rig.commands->Store().Takes({"42", kSecond / 2, kSecond}).size(), 1u);
    EXPECT_TRUE(rig.boxes.boxes.empty());
}

// Decodes the lesson's own mp3 with the reference decoder and cuts it to the first sentence's
// 24000 to 48000 span.
std::vector<int16_t> SentenceMono(CommandsRig& rig) {
    const auto* data = reinterpret_cast<const uint8_t*>(rig.lesson->AudioData().Memory());
    const std::vector<uint8_t> mp3(data, data + rig.lesson->AudioData().GetSize());
    const Decoded reference = ReferenceDecode(mp3);
    return AsSamples(reference.Bytes(24000, 48000));
}

TEST(SpeakingCommands, AQuieterTakeSaysHowMuchQuieter) {
    CommandsRig rig;
    // With gain 0 the microphone hears none of the speaker, so only Voice reaches the take.
    rig.mic->SpeakerGain = 0;
    QTest::keyClick(rig.view, Qt::Key_V);
    ASSERT_TRUE(
        rig.Drive([&] { return rig.commands->Session().LatencyFrames(48000).has_value(); }));
    // The learner speaks half as loud as the original, after it.
    rig.mic->Voice = SentenceMono(rig);
    // Halving each sample is 20·log10(0.5) ≈ −6.02 dB, which the label shows as 6 dB.
    for (int16_t& s : rig.mic->Voice)
        s = static_cast<int16_t>(s / 2);
    // 480 frames of loopback delay plus the 24000-frame original, so the voice begins where the
    // original ends in the microphone's timeline.
    rig.mic->VoiceAt = 480 + 24000;
    ASSERT_TRUE(rig.Drive([&] { return rig.commands->View().isVisible(); }));
    EXPECT_EQ(rig.commands->View().LoudnessLabel()->text(),
              QStringLiteral("我的音量比原音低 6 dB"));
}

TEST(SpeakingCommands, CompareWithoutATakeSaysSoAndBPlaysBothAsOftenAsTheLoopCount) {
    CommandsRig rig;
    QTest::keyClick(rig.view, Qt::Key_B);
    EXPECT_EQ(rig.Texts(RecordingMessageHelpers::Kind::Info),
              std::vector<std::string>{Local("这个句子还没有录音，请先按 V 录音")});
    EXPECT_EQ(rig.out.Status(), AudioStatus::Idle);

    // A four-frame take saved directly gives B something to compare.
    rig.commands->Store().Save({"42", kSecond / 2, kSecond}, PcmClip{48000, 1, {1, 2, 3, 4}});
    QTest::keyClick(rig.view, Qt::Key_B);
    EXPECT_EQ(rig.commands->Session().CurrentPhase(), SpeakingSession::Phase::Comparing);
    EXPECT_TRUE(rig.commands->View().isVisible());
    EXPECT_EQ(rig.commands->CompareItem()->text(), QStringLiteral("停止对比"));
    PlayOut(rig.out, *rig.device, int64_t{1} << 30);
    ASSERT_TRUE(PumpUntil(
        [&] { return rig.commands->Session().CurrentPhase() == SpeakingSession::Phase::Idle; }));
    // Two passes (the loop count) of the half-second original and its take.
    EXPECT_EQ(rig.device->Played().size(), 2u * (24000 + 4) * 2);
    EXPECT_EQ(rig.out.Input(), &rig.in);
    EXPECT_EQ(rig.commands->CompareItem()->text(), QStringLiteral("原音 → 我的"));

    // B again while it plays stops it, and the lesson has the output back.
    QTest::keyClick(rig.view, Qt::Key_B);
    // The second B arrives while the comparison is still being played.
    ASSERT_TRUE(PumpUntil([&] { return rig.device->WorkerWaiting(); }));
    QTest::keyClick(rig.view, Qt::Key_B);
    EXPECT_EQ(rig.commands->Session().CurrentPhase(), SpeakingSession::Phase::Idle);
    EXPECT_EQ(rig.out.Status(), AudioStatus::Idle);
    EXPECT_EQ(rig.out.Input(), &rig.in);
}

TEST(SpeakingCommands, ARefusedMicrophoneIsToldAndTheLessonStillPlays) {
    CommandsRig rig;
    rig.mic->Refuse = true;
    QTest::keyClick(rig.view, Qt::Key_V);
    EXPECT_EQ(rig.Texts(RecordingMessageHelpers::Kind::Error),
              std::vector<std::string>{Local("无法打开麦克风（设备拒绝了录音）")});
    EXPECT_EQ(rig.commands->RecordItem()->text(), QStringLiteral("录音"));
    rig.playback->Play();
    // The lesson's sentence reaches the device.
    ASSERT_TRUE(PumpUntil([&] { return rig.device->WorkerWaiting(); }));
    // 9600 frames is 0.2 s at 48 kHz.
    rig.device->Advance(9600);
    EXPECT_EQ(rig.device->Played().size(), 9600u);
    EXPECT_EQ(rig.out.Input(), &rig.in);
    // A refused start saves nothing, so lesson 42 has no folder.
    EXPECT_FALSE(fs::exists(rig.commands->Store().Folder("42")));
}

TEST(SpeakingCommands, TheMenuEntryDeletesTheLessonsTakesOnlyWhenConfirmed) {
    CommandsRig rig;
    const QList<QAction*> items = rig.menu->actions();
    EXPECT_EQ(items.indexOf(rig.commands->DeleteItem()), items.indexOf(rig.saveItem) + 1);
    rig.commands->DeleteItem()->trigger();
    EXPECT_EQ(rig.Texts(RecordingMessageHelpers::Kind::Info),
              std::vector<std::string>{Local("本课还没有录音")});

    rig.commands->Store().Save({"42", kSecond / 2, kSecond}, PcmClip{48000, 1, {1, 2}});
    rig.commands->Store().Save({"42", kSecond, 2 * kSecond}, PcmClip{48000, 1, {1, 2}});
    // The two confirmations are answered in order: the first delete is declined, the second
    // accepted.
    rig.boxes.confirmAnswers = {false, true};
    rig.commands->DeleteItem()->trigger();
    EXPECT_EQ(rig.commands->Store().CountLesson("42"), 2);
    rig.commands->DeleteItem()->trigger();
    EXPECT_EQ(rig.commands->Store().CountLesson("42"), 0);
    EXPECT_FALSE(fs::exists(rig.commands->Store().Folder("42")));
    EXPECT_EQ(rig.Texts(RecordingMessageHelpers::Kind::Confirm).back(),
              Local("删除本课的全部 2 条录音？删除后无法恢复。"));
}

} // namespace
} // namespace vorel::test
