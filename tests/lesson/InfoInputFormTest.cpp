/*
 * Checks the paragraph dialog that edits a start and an end position in an opened MP3: splitting
 * each position into minute, second and millisecond edits, playing the tail before the end, and
 * what OK does with a reversed range or an end past the recording. Each test opens a fixture MP3
 * in a TWMIn.
 */
#include "LessonViewRig.h"

#include <gtest/gtest.h>

// The paragraph editor: positions shown and read back, ranges refused or cut.

namespace vorel::test {
namespace {

TEST(InfoInputForm, ConvertsPositionsAndRefusesAReversedRange) {
    TWMIn in;
    TDXAudioOut out;
    auto recording = std::make_unique<RecordingSoundDevice>();
    RecordingSoundDevice* device = recording.get();
    out.CreateDevice(std::move(recording));
    auto mp3 = StreamOf(ReadFixtureBytes("cbr48-mono.mp3"));
    in.SetStream(mp3.get());
    in.OpenSource();
    out.SetInput(&in);
    InfoInputForm form(in, out);

    // At ten million units a second, 12,345,678,900 is 1234.56789 s: 20 min, 34 s and 567 ms, with
    // 8,900 units below a millisecond.
    form.SetStart(12'345'678'900);
    EXPECT_EQ(form.StartMinEdit()->value(), 20);
    EXPECT_EQ(form.StartSecEdit()->value(), 34);
    EXPECT_EQ(form.StartMsEdit()->value(), 567);
    EXPECT_EQ(form.StartValue(), 12'345'678'900);
    // Moving the millisecond edit away and back rebuilds the value from the edits, which drops
    // those 8,900 units.
    form.StartMsEdit()->setValue(568);
    form.StartMsEdit()->setValue(567);
    EXPECT_EQ(form.StartValue(), 12'345'670'000);

    form.StartMinEdit()->setValue(1);
    form.StartSecEdit()->setValue(2);
    form.StartMsEdit()->setValue(3);
    // 1 min 2 s 3 ms is 62.003 s, which is 620,030,000.
    EXPECT_EQ(form.StartValue(), 620'030'000);

    // Clicking the end label sets the end to the whole recording.
    QTest::mouseClick(form.EndLabel(), Qt::LeftButton);
    EXPECT_EQ(form.EndValue(), in.Duration());
    form.StepEdit()->setValue(50);
    EXPECT_EQ(form.EndMsEdit()->singleStep(), 50);

    form.SetEnd(3 * kSecond);
    form.TailSecondsEdit()->setValue(2);
    // With the end at 3 s and a 2 s tail, playback runs from 1 s to 3 s.
    form.PlayTail();
    EXPECT_EQ(in.StartTime.load(), 1 * kSecond);
    EXPECT_EQ(in.EndTime.load(), 3 * kSecond);
    ASSERT_TRUE(WaitForWorker(out, *device));
    out.Stop(false);

    RecordingMessageHelpers boxes;
    form.SetStart(2 * kSecond);
    form.SetEnd(1 * kSecond);
    // A start after the end gives an error box and leaves the dialog open.
    form.accept();
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, RecordingMessageHelpers::Kind::Error);
    form.SetEnd(3 * kSecond);
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    out.SetInput(nullptr);
}

// An end past the recording is cut to its length on OK, with a word and the
// dialog still open; an end within it passes silently.
TEST(InfoInputForm, EndPastTheRecordingIsCutAndSaid) {
    TWMIn in;
    TDXAudioOut out;
    out.CreateDevice(std::make_unique<RecordingSoundDevice>());
    auto mp3 = StreamOf(ReadFixtureBytes("cbr48-mono.mp3"));
    in.SetStream(mp3.get());
    in.OpenSource();
    const int64_t duration = in.Duration();
    ASSERT_GT(duration, kSecond);
    InfoInputForm form(in, out);
    RecordingMessageHelpers boxes;
    form.SetStart(kSecond / 2);

    form.SetEnd(duration + 3 * kSecond);
    // The first OK cuts the end to the duration and says so in an info box; the second OK accepts
    // with no further box.
    form.accept();
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.EndValue(), duration);
    const PositionParts parts = PositionFields::Split(duration);
    EXPECT_EQ(form.EndSecEdit()->value(), parts.Seconds);
    EXPECT_EQ(form.EndMsEdit()->value(), parts.Milliseconds);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, RecordingMessageHelpers::Kind::Info);
    EXPECT_NE(boxes.boxes[0].text.find(Local("录音")), std::string::npos);
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.EndValue(), duration);
    EXPECT_EQ(boxes.boxes.size(), 1u);

    // Typed into the edits as the learner does.
    form.setResult(QDialog::Rejected);
    // 99 minutes typed into the edit is cut back to the duration in the same way, with a second
    // box.
    form.EndMinEdit()->setValue(99);
    form.accept();
    EXPECT_EQ(form.EndValue(), duration);
    EXPECT_EQ(boxes.boxes.size(), 2u);
}

} // namespace
} // namespace vorel::test
