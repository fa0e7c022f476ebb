#include "LessonViewRig.h"
#include "foundation/MainThreadQueue.h"
#include "lesson/making/RecordingAnalyser.h"
#include "lesson/making/WaveformPeaks.h"
#include "lesson/qt/LessonMakingCommands.h"
#include "lesson/qt/PlayingPosition.h"
#include "lesson/qt/WaveformStrip.h"
#include "lesson/qt/WaveformView.h"
#include "making/LessonChecks.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <cstdlib>

// The waveform in the paragraph editor and under the lesson view, and the
// lesson-making commands of the lesson view, driven with the mouse and keys.

namespace vorel::test {
namespace {

constexpr int64_t kMs = 10'000;

// The pixel row through the middle of the view, at the column of position.
QPoint At(const WaveformView& view, int64_t position) {
    return {view.XOf(position), view.height() / 2};
}

void Drag(WaveformView& view, int64_t from, int64_t to) {
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, At(view, from));
    // In steps, as a hand moves.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(&view, At(view, from + (to - from) * step / 4));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, At(view, to));
}

// One pixel's worth of time in the view, the precision of a mouse.
int64_t Pixel(const WaveformView& view) {
    return (view.VisibleEnd() - view.VisibleStart()) / view.width() + kMs;
}

struct EditorRig {
    TWMIn in;
    TDXAudioOut out;
    RecordingSoundDevice* device = nullptr;
    std::optional<LessonDocument> lesson;
    std::optional<RecordingAnalyser> analyser;

    explicit EditorRig(const std::string& path) {
        MainThreadQueue::MarkMainThread();
        auto recording = std::make_unique<RecordingSoundDevice>();
        device = recording.get();
        out.CreateDevice(std::move(recording));
        lesson.emplace(in, out, nullptr);
        analyser.emplace(*lesson);
        lesson->LoadAudioFile(path);
        EXPECT_TRUE(PumpUntil([this] { return analyser->Current() != nullptr; }));
    }
    ~EditorRig() {
        out.Stop(false);
        analyser.reset();
        lesson.reset();
    }
};

TEST(WaveformEditor, HandlesMoveTheFieldsAndTheFieldsMoveTheHandles) {
    EditorRig rig(AudioFixturePath("long83-mono.mp3"));
    InfoInputForm form(rig.in, rig.out);
    form.SetStart(10 * kSecond);
    form.SetEnd(12 * kSecond);
    form.ShowWaveform(*rig.analyser);
    form.resize(640, 420);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    WaveformView& view = *form.Waveform();
    ASSERT_NE(view.Peaks(), nullptr);
    // The paragraph with two seconds on each side.
    EXPECT_EQ(view.VisibleStart(), 8 * kSecond);
    EXPECT_EQ(view.VisibleEnd(), 14 * kSecond);
    EXPECT_EQ(view.Start(), 10 * kSecond);
    EXPECT_EQ(view.End(), 12 * kSecond);
    const int64_t pixel = Pixel(view);

    // The end handle dragged to 13 s: the end fields say so.
    Drag(view, 12 * kSecond, 13 * kSecond);
    EXPECT_LE(std::llabs(form.EndValue() - 13 * kSecond), pixel);
    EXPECT_EQ(form.EndValue() % kMs, 0);
    EXPECT_EQ(form.EndValue(),
              PositionFields::Join(form.EndMinEdit()->value(), form.EndSecEdit()->value(),
                                   form.EndMsEdit()->value()));
    EXPECT_EQ(view.End(), form.EndValue());
    EXPECT_EQ(form.StartValue(), 10 * kSecond);

    // The start handle cannot pass the end.
    Drag(view, 10 * kSecond, 13'900 * kMs);
    EXPECT_EQ(form.StartValue(), form.EndValue());
    EXPECT_EQ(form.StartSecEdit()->value(), form.EndSecEdit()->value());
    form.SetStart(10 * kSecond);

    // The fields move the handles: typed, and stepped with the arrow keys.
    form.EndSecEdit()->setValue(11);
    EXPECT_EQ(view.End(), form.EndValue());
    EXPECT_EQ(form.EndValue() / kSecond, 11);
    const int64_t before = view.End();
    form.EndMsEdit()->setFocus();
    QTest::keyClick(form.EndMsEdit(), Qt::Key_Up);
    EXPECT_EQ(view.End(), before + 10 * kMs);
    QTest::keyClick(form.StartMsEdit(), Qt::Key_Down);
    EXPECT_EQ(view.Start(), form.StartValue());
    // A start typed far outside what is shown brings the view along.
    form.StartSecEdit()->setValue(2);
    EXPECT_LE(view.VisibleStart(), form.StartValue());
    EXPECT_EQ(view.Start(), form.StartValue());

    // The wheel zooms around the pointer.
    const int64_t span = view.VisibleEnd() - view.VisibleStart();
    const QPoint middle(view.width() / 2, view.height() / 2);
    const int64_t under = view.PositionAt(middle.x());
    QWheelEvent wheel(middle, view.mapToGlobal(middle), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_LT(view.VisibleEnd() - view.VisibleStart(), span);
    EXPECT_LE(std::llabs(view.PositionAt(middle.x()) - under), 2 * pixel);
}

// A click plays from that point to the end through the decoder and the
// output: what the device receives is the recording from there.
TEST(WaveformEditor, AClickPlaysFromThatPoint) {
    const std::string path = AudioFixturePath("cbr44-stereo.mp3");
    EditorRig rig(path);
    const Decoded reference = ReferenceDecode(ReadFixtureBytes("cbr44-stereo.mp3"));
    rig.in.SetPractice(PracticeSettings{.LoopCount = 1});
    InfoInputForm form(rig.in, rig.out);
    form.SetStart(1 * kSecond);
    form.SetEnd(2 * kSecond);
    form.ShowWaveform(*rig.analyser);
    form.resize(640, 420);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    WaveformView& view = *form.Waveform();
    const QPoint click = At(view, 1'500 * kMs);
    const int64_t position = view.PositionAt(click.x());
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, click);
    EXPECT_EQ(rig.in.StartTime.load(), position);
    EXPECT_EQ(rig.in.EndTime.load(), 2 * kSecond);
    // The editor itself changed nothing.
    EXPECT_EQ(form.StartValue(), 1 * kSecond);
    EXPECT_EQ(form.EndValue(), 2 * kSecond);
    // While it plays, the position is drawn from the clicked point on.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return view.PlayPosition() >= position && view.PlayPosition() < 2 * kSecond; }));
    PlayOut(rig.out, *rig.device, int64_t{1} << 30);
    const auto expected =
        reference.Bytes(FrameAt(position, reference.Rate), FrameAt(2 * kSecond, reference.Rate));
    EXPECT_GT(expected.size(), 1000u);
    EXPECT_EQ(rig.device->Played(), expected);
    // Once the run is over, no position is drawn.
    ASSERT_TRUE(PumpUntil([&] { return rig.out.Status() == AudioStatus::Idle; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.PlayPosition() < 0; }));
}

TEST(WaveformEditor, SnapMovesTheFieldsToTheSpeech) {
    EditorRig rig(LessonFixture("pauses44-mono.mp3"));
    InfoInputForm form(rig.in, rig.out);
    form.SetStart(1'800 * kMs);
    form.SetEnd(3'800 * kMs);
    form.ShowWaveform(*rig.analyser);
    QTest::mouseClick(form.SnapButton(), Qt::LeftButton);
    // The tone at 2.1-3.6 s with 100 ms kept on each side.
    EXPECT_NEAR(static_cast<double>(form.StartValue()), 2'000.0 * kMs, 30.0 * kMs);
    EXPECT_NEAR(static_cast<double>(form.EndValue()), 3'700.0 * kMs, 30.0 * kMs);
    EXPECT_EQ(form.Waveform()->Start(), form.StartValue());
    EXPECT_EQ(form.Waveform()->End(), form.EndValue());
    EXPECT_EQ(form.StartSecEdit()->value(), static_cast<int>(form.StartValue() / kSecond));
}

// Drawn with the palette: a dark palette gives a dark picture, the wave in
// the palette's text colour.
TEST(WaveformEditor, DrawsWithThePaletteColours) {
    EditorRig rig(AudioFixturePath("cbr44-stereo.mp3"));
    WaveformView view;
    QPalette dark = view.palette();
    dark.setColor(QPalette::Base, QColor(20, 20, 24));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(40, 120, 220));
    view.setPalette(dark);
    const auto analysis = rig.analyser->Current();
    view.SetPeaks(std::shared_ptr<const WaveformPeaks>(analysis, &analysis->Peaks),
                  analysis->Duration);
    view.SetVisibleRange(0, analysis->Duration);
    view.SetHandlesShown(false);
    view.resize(300, 100);
    const QImage image = view.grab().toImage();
    int base = 0, text = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            base += c == QColor(20, 20, 24);
            text += c == QColor(230, 230, 230);
        }
    EXPECT_GT(base, image.width() * image.height() / 4);
    EXPECT_GT(text, image.width() * 5);
}

// The lesson view with the lesson-making commands over a recording with
// pauses (tones at 0.5-1.5 s, 2.1-3.6 s and 4.0-4.7 s).
struct MakingViewRig : ViewRig {
    std::unique_ptr<LessonMakingCommands> making;
    TempDir settings;
    std::vector<QString> notices;

    MakingViewRig() : ViewRig(false) {
        MainThreadQueue::MarkMainThread();
        making = std::make_unique<LessonMakingCommands>(
            *lesson, *view, *playback, in, out, QString::fromStdString(settings.File("view.ini")),
            nullptr);
        making->SetNotice([this](const QString& text) { notices.push_back(text); });
        lesson->LoadAudioFile(LessonFixture("pauses44-mono.mp3"));
        EXPECT_TRUE(PumpUntil([this] { return making->Analyser().Current() != nullptr; }));
        view->show();
    }
    ~MakingViewRig() {
        out.Stop(false);
        making.reset();
    }
    // Sentences "1", "2", ... back to back from 0, each ending at the
    // next of ends; the lesson as if just opened.
    void Sentences(const std::vector<int64_t>& ends) {
        lesson->ReplaceParagraphs([&] {
            int64_t start = 0;
            for (size_t i = 0; i < ends.size(); ++i) {
                lesson->Paragraphs().AddParagraph(nullptr, std::to_string(i + 1), start, ends[i],
                                                  "", "");
                start = ends[i];
            }
        });
        lesson->SetInfoModified(false);
    }
    std::string Tree() {
        MemoryStreamClass stream;
        lesson->Paragraphs().SaveToStream(stream, lesson->Paragraphs().Root());
        return std::string(stream.Memory(), static_cast<size_t>(stream.GetSize()));
    }
};

TEST(LessonMakingView, AutoSplitIsOneStepThatCtrlZTakesBack) {
    MakingViewRig rig;
    // A lesson opened from the MP3 alone: the whole recording.
    ASSERT_TRUE(rig.making->AutoSplitAction()->isEnabled());
    rig.making->AutoSplitAction()->trigger();
    LinkNode* section = rig.lesson->Paragraphs().Root()->FirstChild;
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->ChildCount, 3);
    EXPECT_TRUE(rig.lesson->InfoModified());
    EXPECT_EQ(rig.Focused(), "1");
    ASSERT_EQ(rig.notices.size(), 1u);
    EXPECT_TRUE(rig.notices.back().contains(QStringLiteral("3 句")));
    rig.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.lesson->Paragraphs().Root()->ChildCount, 0);
    EXPECT_FALSE(rig.lesson->InfoModified());

    // A focused paragraph from the pop-up menu: its sentences only.
    rig.lesson->ReplaceParagraphs([&] {
        InfoListClass1& p = rig.lesson->Paragraphs();
        p.AddParagraph(nullptr, "Dialogue 1", 0, 1'800 * kMs, "", "");
        p.AddParagraph(nullptr, "Dialogue 2", 1'800 * kMs, 5'200 * kMs, "", "");
    });
    rig.lesson->SetInfoModified(false);
    rig.view->FocusParagraph(rig.Find("Dialogue 2"));
    const std::string before = rig.Tree();
    QMenu* popup = rig.view->PopupMenu();
    QAction* item = nullptr;
    for (QAction* action : popup->actions())
        if (action->text() == QStringLiteral("自动分句"))
            item = action;
    ASSERT_NE(item, nullptr);
    Q_EMIT popup->aboutToShow();
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    LinkNode* part2 = rig.Find("Dialogue 2");
    ASSERT_EQ(part2->ChildCount, 2);
    EXPECT_EQ(rig.Find("Dialogue 1")->ChildCount, 0);
    EXPECT_EQ(InfoListClass1::Record(part2->FirstChild)->StartPos, 1'800 * kMs);
    EXPECT_EQ(InfoListClass1::Record(part2->LastChild)->EndPos, 5'200 * kMs);
    rig.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.Tree(), before);
    rig.Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(rig.Find("Dialogue 2")->ChildCount, 2);
}

TEST(LessonMakingView, SnapMovesTheSentenceAndItsNeighbour) {
    MakingViewRig rig;
    rig.Sentences({1'800 * kMs, 3'800 * kMs, 5'200 * kMs});
    const std::string before = rig.Tree();
    rig.view->FocusParagraph(rig.Find("2"));
    ASSERT_TRUE(rig.making->SnapAction()->isEnabled());
    rig.making->SnapAction()->trigger();
    EXPECT_NEAR(static_cast<double>(rig.Start("2")), 2'000.0 * kMs, 30.0 * kMs);
    EXPECT_NEAR(static_cast<double>(rig.End("2")), 3'700.0 * kMs, 30.0 * kMs);
    EXPECT_EQ(rig.End("1"), rig.Start("2"));
    EXPECT_EQ(rig.Start("3"), rig.End("2"));
    rig.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.Tree(), before);
}

// The strip shows the focused paragraph; a dragged handle is one edit that
// the neighbours follow and Ctrl+Z takes back; a click plays from there.
TEST(LessonMakingView, TheStripEditsAndPlaysTheFocusedParagraph) {
    MakingViewRig rig;
    rig.Sentences({1'800 * kMs, 3'800 * kMs});
    rig.lesson->SetMayEdit(true);
    const std::string before = rig.Tree();
    WaveformStrip& strip = *rig.making->Strip();
    strip.resize(500, 120);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    rig.view->FocusParagraph(rig.Find("2"));
    WaveformView& view = *strip.View();
    EXPECT_EQ(strip.Shown(), rig.Find("2"));
    EXPECT_EQ(view.VisibleStart(), 0);
    EXPECT_EQ(view.VisibleEnd(), 5'200 * kMs); // the recording's end, 5.2 s
    EXPECT_EQ(view.Start(), 1'800 * kMs);

    Drag(view, 1'800 * kMs, 2'000 * kMs);
    EXPECT_LE(std::llabs(rig.Start("2") - 2'000 * kMs), Pixel(view));
    EXPECT_EQ(rig.End("1"), rig.Start("2"));
    EXPECT_TRUE(rig.lesson->InfoModified());
    rig.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.Tree(), before);
    EXPECT_EQ(view.Start(), 1'800 * kMs);

    const QPoint click = At(view, 3'000 * kMs);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, click);
    EXPECT_EQ(rig.in.StartTime.load(), view.PositionAt(click.x()));
    EXPECT_EQ(rig.in.EndTime.load(), 3'800 * kMs);
    EXPECT_TRUE(rig.playback->Playing());
    EXPECT_TRUE(PumpUntil([&] { return rig.out.Status() == AudioStatus::Playing; }));
    EXPECT_EQ(rig.Tree(), before);
}

// Enter on a sentence opens the editor with the waveform; the end handle
// dragged there and OK is one edit, the next sentence following.
TEST(LessonMakingView, TheEditorOpenedFromTheViewShowsTheWaveform) {
    MakingViewRig rig;
    rig.Sentences({1'800 * kMs, 3'800 * kMs});
    rig.view->FocusParagraph(rig.Find("1"));
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<InfoInputForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->resize(640, 420);
        QApplication::processEvents();
        WaveformView* view = form->Waveform();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->Peaks(), nullptr);
        EXPECT_EQ(view->End(), 1'800 * kMs);
        Drag(*view, 1'800 * kMs, 1'600 * kMs);
        seen = true;
        form->accept();
    });
    rig.Key(Qt::Key_Return);
    ASSERT_TRUE(seen);
    EXPECT_NEAR(static_cast<double>(rig.End("1")), 1'600.0 * kMs, 30.0 * kMs);
    EXPECT_EQ(rig.Start("2"), rig.End("1"));
    EXPECT_TRUE(rig.lesson->InfoModified());
    rig.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rig.End("1"), 1'800 * kMs);
    EXPECT_FALSE(rig.lesson->InfoModified());
}

// The playing position told by the clock: time spent playing from the
// range's start, pauses holding it, passes repeating the range, a new
// range starting over, idle output none.
TEST(PlayingPositionTest, FollowsTheOutputByItsClock) {
    struct Step {
        AudioStatus status;
        int64_t start, end, now, expected;
        int32_t tempo = 100;
    };
    const Step steps[] = {
        {AudioStatus::Idle, 10, 20, 0, -1},
        {AudioStatus::Playing, 10, 20, 100, 10}, // the first sample starts the clock
        {AudioStatus::Playing, 10, 20, 104, 14},
        {AudioStatus::Paused, 10, 20, 150, 14}, // the pause took 46, not counted
        {AudioStatus::Playing, 10, 20, 153, 17},
        {AudioStatus::Playing, 10, 20, 158, 12}, // a second pass: 12 = 10 + (12 mod 10)
        {AudioStatus::Playing, 40, 0, 160, 40},  // another range (to the end) starts over
        {AudioStatus::Playing, 40, 0, 1'160, 1'040},
        {AudioStatus::Idle, 40, 0, 1'200, -1},
        {AudioStatus::Playing, 40, 0, 1'300, 40},       // after idle, the same range anew
        {AudioStatus::Playing, 40, 0, 1'500, 140, 50},  // at half speed, half the way
        {AudioStatus::Playing, 40, 0, 1'600, 290, 150}, // faster
    };
    PlayingPosition position;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.now);
        EXPECT_EQ(position.Sample(step.status, step.start, step.end, step.now, step.tempo),
                  step.expected);
    }
}

TEST(LessonMakingView, TheStripIsShownOrHiddenAsLastTime) {
    TempDir settings;
    const QString file = QString::fromStdString(settings.File("view.ini"));
    // Shown the first time; then as the learner left it.
    const std::pair<bool, bool> runs[] = {{true, false}, {false, true}, {true, true}};
    for (const auto& [shown, leave] : runs) {
        ViewRig rig(false);
        LessonMakingCommands making(*rig.lesson, *rig.view, *rig.playback, rig.in, rig.out, file,
                                    nullptr);
        EXPECT_EQ(making.StripAction()->isChecked(), shown);
        EXPECT_EQ(!making.Strip()->isHidden(), shown);
        making.StripAction()->setChecked(leave);
        EXPECT_EQ(!making.Strip()->isHidden(), leave);
    }
}

} // namespace
} // namespace vorel::test
