// The main window while a sentence plays its second pass: the status bar
// with the sentence's time and the pass heard.
#include "Screenshot.h"

#include "AudioTestSupport.h"
#include "RecordingSoundDevice.h"
#include "audio/TDXAudioOut.h"
#include "foundation/TextCodec.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonDocument.h"
#include "lesson/LessonFiles.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "shell/qt/LearnForm.h"
#include "shell/qt/ProgramObjects.h"
#include "shell/qt/VorelApplication.h"
#include "support/TempDir.h"

#include <QLabel>
#include <QSpinBox>

#include <filesystem>

namespace {

using vorel::Local;
using vorel::screenshots::Register;
using vorel::screenshots::Save;

// Lesson times are in 100 ns ticks, so ten million ticks make one second.
constexpr int64_t kSecond = 10'000'000;

const Register playing{
    QStringLiteral("main-window-playing"), [](const QString& directory) {
        vorel::VorelApplication::SetTitle(QStringLiteral("Vorel"));
        vorel::test::TempDir programDir;
        vorel::test::TempDir lessonDir;
        const std::string mp3 = lessonDir.File("第二课.mp3");
        std::filesystem::copy_file(VOREL_FIXTURES_DIR "/cbr48-mono.mp3", mp3);
        vorel::InfoListClass1 tree;
        // Two top-level sentences of one second each, with no section: 1–2 s and 2–3 s.
        tree.AddParagraph(nullptr, Local("第1句"), kSecond, 2 * kSecond, "Where is the station?",
                          Local("车站在哪里？"));
        tree.AddParagraph(nullptr, Local("第2句"), 2 * kSecond, 3 * kSecond, "It is over there.",
                          Local("就在那边。"));
        vorel::LessonFiles::SaveInfoFile(tree, lessonDir.File("第二课.info"));

        vorel::ProgramObjects objects("http://127.0.0.1:9/");
        auto recording = std::make_unique<vorel::test::RecordingSoundDevice>();
        // A reference is kept before ownership moves into AudioOut, so the scene can still drive
        // the device afterwards.
        vorel::test::RecordingSoundDevice& device = *recording;
        objects.AudioOut().CreateDevice(std::move(recording));
        vorel::LearnForm form(objects, programDir.Path().string());
        form.OpenLocalLesson(mp3);
        // With three passes, the label can read "第 2/3 遍", which the wait below looks for.
        form.LoopCountEdit()->setValue(3);
        // The tree has no sections, so Root's first child is sentence 1.
        form.LessonView().FocusParagraph(form.Lesson().Paragraphs().Root()->FirstChild);
        form.Playback().Play();
        // Just past the first pass of the sentence of one second.
        vorel::TDXAudioOut& out = objects.AudioOut();
        vorel::test::WaitForWorker(out, device);
        // At two bytes per sample, rate × channels × 2 is one second of audio; 5/4 of that is 1.25
        // s, just past the end of the first pass. For a 48,000 Hz mono stream, that is 120,000
        // bytes.
        device.Advance(static_cast<uint32_t>(out.SampleRate() * out.Channels() * 2 * 5 / 4));
        vorel::test::PumpUntil(
            [&] { return form.PlayInfoLabel()->text().contains(QStringLiteral("第 2/3 遍")); });
        // Pausing holds the second-pass status still while the window is captured.
        form.Playback().Pause();
        form.setWindowState(Qt::WindowNoState);
        form.resize(1280, 800);
        Save(form, directory, QStringLiteral("main-window-playing"));
        // Playback is stopped before the scope ends and the form and audio objects are destroyed.
        form.Playback().Stop();
    }};

} // namespace
