/*
 * Registers waveform screenshots of the main window and of the paragraph editor. Each is rendered
 * twice: once in the default palette and once in the dark palette from Darken. Both scenes build a
 * recording with SpokenRecording, open it, and wait in AwaitAnalysis for the background analyser
 * to produce a result. The main-window scene then triggers the auto-split action and focuses the
 * second sentence. The editor scene instead splits the analysis profile with SentenceSplitter and
 * loads one sentence's bounds into the form before drawing its waveform. Audio output goes to a
 * RecordingSoundDevice.
 */
#include "Screenshot.h"

#include "RecordingSoundDevice.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "foundation/MainThreadQueue.h"
#include "foundation/TextCodec.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonDocument.h"
#include "lesson/making/RecordingAnalyser.h"
#include "lesson/making/SentenceSplitter.h"
#include "lesson/qt/InfoInputForm.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "lesson/qt/LessonMakingCommands.h"
#include "lesson/qt/WaveformStrip.h"
#include "shell/qt/LearnForm.h"
#include "shell/qt/ProgramObjects.h"
#include "shell/qt/VorelApplication.h"
#include "support/ClosedPort.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPalette>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

using vorel::Local;
using vorel::screenshots::Register;
using vorel::screenshots::Save;

// 10,000 ticks of 100 ns make one millisecond. It is used to round sentence bounds down to whole
// milliseconds.
constexpr int64_t kMs = 10'000;

// A short dialogue spoken by espeak-ng, sentence by sentence with pauses,
// as an MP3 named talk.mp3 in dir; the tones fixture when that fails.
std::string SpokenRecording(const vorel::test::TempDir& dir) {
    // The returned MP3 is named 对话.mp3. The script joins the padded clips into talk.wav and
    // encodes that into this name.
    const std::string mp3 = dir.File("对话.mp3");
    // Each sentence on its own, followed by 0.7 s of silence, as a teacher
    // reads them.
    const std::string script =
        "cd '" + dir.Path().string() +
        "' && i=0 && for s in 'Good morning.' 'How are you today?' 'I am fine, thank you.' "
        "'Excuse me, where is the library?' 'Go straight ahead and turn left.'; do "
        "i=$((i+1)); espeak-ng -v en -s 140 -w s$i.wav \"$s\" && sox s$i.wav p$i.wav pad 0 0.7 "
        "|| exit 1; done && sox p1.wav p2.wav p3.wav p4.wav p5.wav talk.wav && "
        "lame --quiet -b 64 talk.wav '对话.mp3' 2>/dev/null";
    // The `|| exit 1` inside the loop makes a failed espeak-ng or sox call end the script with a
    // non-zero status. That status, or a missing output file, falls back to the fixture, and
    // overwrite_existing replaces any partial file.
    if (std::system(script.c_str()) != 0 || !std::filesystem::exists(mp3))
        std::filesystem::copy_file(VOREL_FIXTURES_DIR
                                   "/../../lesson/making/fixtures/pauses44-mono.mp3",
                                   mp3, std::filesystem::copy_options::overwrite_existing);
    return mp3;
}

// Serves the background analysis until it is done (at most ten seconds).
void AwaitAnalysis(vorel::RecordingAnalyser& analyser) {
    QElapsedTimer clock;
    clock.start();
    // Every 10 ms, queued main-thread calls and Qt events get a turn. The loop gives up after
    // 10,000 ms even if the analyser is still running.
    while (analyser.Running() && clock.elapsed() < 10'000) {
        vorel::MainThreadQueue::CheckSynchronize(std::chrono::milliseconds(10));
        QApplication::processEvents();
    }
    // Success is judged by whether a result exists. A timeout with no result throws, and the scene
    // fails instead of saving an empty waveform.
    if (!analyser.Current())
        throw std::runtime_error("the recording was not analysed");
}

void Darken(QWidget& window) {
    // Twelve roles are set on a default-constructed palette. Any role not set here keeps its
    // default colour.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(37, 37, 40));
    dark.setColor(QPalette::WindowText, QColor(225, 225, 225));
    dark.setColor(QPalette::Base, QColor(24, 24, 27));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    dark.setColor(QPalette::Text, QColor(225, 225, 225));
    dark.setColor(QPalette::Button, QColor(45, 45, 48));
    dark.setColor(QPalette::ButtonText, QColor(225, 225, 225));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    dark.setColor(QPalette::Mid, QColor(80, 80, 84));
    dark.setColor(QPalette::Link, QColor(255, 170, 60));
    window.setPalette(dark);
}

// The main window on a lesson made from a recording alone with "自动分句",
// the second sentence focused and its waveform in the strip.
void MainWindow(const QString& directory, const QString& name, bool dark) {
    vorel::VorelApplication::SetTitle(QStringLiteral("Vorel"));
    vorel::test::ClosedPort noServer;
    vorel::test::TempDir programDir;
    vorel::test::TempDir lessonDir;
    vorel::ProgramObjects objects(noServer.Root());
    objects.AudioOut().CreateDevice(std::make_unique<vorel::test::RecordingSoundDevice>());
    vorel::LearnForm form(objects, programDir.Path().string());
    if (dark)
        Darken(form);
    form.OpenLocalLesson(SpokenRecording(lessonDir));
    AwaitAnalysis(form.Making().Analyser());
    // The tree walked next is the one produced by auto-splitting the analysed recording.
    form.Making().AutoSplitAction()->trigger();
    // This needs a first section with at least two sentences; the second one is focused.
    vorel::LinkNode* section = form.Lesson().Paragraphs().Root()->FirstChild;
    form.LessonView().FocusParagraph(section->FirstChild->Next);
    form.setWindowState(Qt::WindowNoState);
    form.resize(1100, 640);
    Save(form, directory, name);
}

void Editor(const QString& directory, const QString& name, bool dark) {
    vorel::test::TempDir lessonDir;
    vorel::TWMIn in;
    vorel::TDXAudioOut out;
    out.CreateDevice(std::make_unique<vorel::test::RecordingSoundDevice>());
    vorel::LessonDocument lesson(in, out, nullptr);
    vorel::RecordingAnalyser analyser(lesson);
    lesson.OpenLocalLesson(SpokenRecording(lessonDir));
    AwaitAnalysis(analyser);
    const auto analysis = analyser.Current();
    // The second automatic sentence, as the learner would open it.
    const auto sentences = vorel::SentenceSplitter::Split(analysis->Profile);
    // min(1, size - 1) picks the second sentence, or the first when only one was found. With five
    // sentences the index is 1; with one it is 0. With none, size - 1 wraps to the largest size_t,
    // so min gives 1, and at throws.
    const vorel::SentenceSpan sentence = sentences.at(std::min<size_t>(1, sentences.size() - 1));
    vorel::InfoInputForm form(in, out);
    if (dark)
        Darken(form);
    form.DescriptionEdit()->setText(QStringLiteral("2"));
    form.ForeignTextEdit()->setText(QStringLiteral("How are you today?"));
    form.TranslationEdit()->setText(QStringLiteral("你今天好吗？"));
    // Integer division followed by multiplication truncates to a whole millisecond. For example,
    // 12,345,678 ticks becomes 1234 × 10,000 = 12,340,000.
    form.SetStart(sentence.Start / kMs * kMs);
    form.SetEnd(sentence.End / kMs * kMs);
    form.ShowWaveform(analyser);
    Save(form, directory, name);
}

// One registration writes two files: the default look and the dark look.
const Register mainWindow{QStringLiteral("main-window-waveform"), [](const QString& directory) {
                              MainWindow(directory, QStringLiteral("main-window-waveform"), false);
                              MainWindow(directory, QStringLiteral("main-window-waveform-dark"),
                                         true);
                          }};

const Register editor{QStringLiteral("paragraph-editor-waveform"), [](const QString& directory) {
                          Editor(directory, QStringLiteral("paragraph-editor-waveform"), false);
                          Editor(directory, QStringLiteral("paragraph-editor-waveform-dark"), true);
                      }};

} // namespace
