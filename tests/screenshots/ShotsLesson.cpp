#include "Screenshot.h"

#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "foundation/TextCodec.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonFiles.h"
#include "lesson/qt/InfoInputForm.h"
#include "lesson/qt/InfoTreeCtrl.h"
#include "shell/AboutForm.h"
#include "shell/LearnForm.h"
#include "shell/ProgramObjects.h"
#include "shell/ThanksForm.h"
#include "shell/VorelApplication.h"
#include "support/TempDir.h"

#include <QLineEdit>

#include <filesystem>

namespace {

using vorel::Local;
using vorel::screenshots::Register;
using vorel::screenshots::Save;

constexpr int64_t kSecond = 10'000'000;

// A small local lesson beside a copy of an audio fixture.
std::string MakeLesson(const vorel::test::TempDir& dir) {
    const std::string mp3 = dir.File("第一课.mp3");
    std::filesystem::copy_file(VOREL_FIXTURES_DIR "/cbr48-mono.mp3", mp3);
    vorel::InfoListClass1 tree;
    vorel::LinkNode* a = tree.AddParagraph(nullptr, Local("第一部分 问候"), 0, 2 * kSecond, "", "");
    tree.AddParagraph(a, Local("第1句"), 0, kSecond, "Good morning! How are you today?",
                      Local("早上好！你今天好吗？"));
    tree.AddParagraph(
        a, Local("第2句"), kSecond, 2 * kSecond,
        "I am fine, thank you. I walked to the station this morning and the "
        "train was late again, so I had time for a coffee.",
        Local("我很好，谢谢。今天早上我走到车站，火车又晚点了，所以我有时间喝杯咖啡。"));
    vorel::LinkNode* b =
        tree.AddParagraph(nullptr, Local("第二部分 问路"), 2 * kSecond, 4 * kSecond, "", "");
    tree.AddParagraph(b, Local("第3句"), 2 * kSecond, 3 * kSecond,
                      "Excuse me, where is the library?", Local("请问，图书馆在哪里？"));
    tree.AddParagraph(b, Local("第4句"), 3 * kSecond, 4 * kSecond,
                      "Go straight ahead and turn left.", Local("一直往前走，然后左转。"));
    vorel::LessonFiles::SaveInfoFile(tree, dir.File("第一课.info"));
    return mp3;
}

const Register mainWindow{QStringLiteral("main-window"), [](const QString& directory) {
                              vorel::VorelApplication::SetTitle(QStringLiteral("Vorel"));
                              vorel::test::TempDir programDir;
                              vorel::test::TempDir lessonDir;
                              vorel::ProgramObjects objects;
                              vorel::LearnForm form(objects, programDir.Path().string());
                              form.OpenLocalLesson(MakeLesson(lessonDir));
                              vorel::InfoTreeCtrl& view = form.LessonView();
                              view.FocusParagraph(
                                  view.Paragraphs().Root()->FirstChild->FirstChild->Next);
                              form.SetUserName(Local("学习者"));
                              form.setWindowState(Qt::WindowNoState);
                              form.resize(1100, 640);
                              Save(form, directory, QStringLiteral("main-window"));
                          }};

const Register editor{QStringLiteral("paragraph-editor"), [](const QString& directory) {
                          vorel::TWMIn in;
                          vorel::TDXAudioOut out;
                          vorel::InfoInputForm form(in, out);
                          form.DescriptionEdit()->setText(QStringLiteral("第2句"));
                          form.ForeignTextEdit()->setText(QStringLiteral("I am fine, thank you."));
                          form.TranslationEdit()->setText(QStringLiteral("我很好，谢谢。"));
                          form.SetStart(12'345'678'900);
                          form.SetEnd(12'375'000'000);
                          Save(form, directory, QStringLiteral("paragraph-editor"));
                      }};

const Register about{QStringLiteral("about"), [](const QString& directory) {
                         vorel::VorelApplication::SetTitle(QStringLiteral("Vorel"));
                         vorel::AboutForm form(nullptr);
                         Save(form, directory, QStringLiteral("about"));
                     }};

const Register thanks{QStringLiteral("thanks"), [](const QString& directory) {
                          vorel::VorelApplication::SetTitle(QStringLiteral("Vorel"));
                          vorel::ThanksForm form(nullptr);
                          Save(form, directory, QStringLiteral("thanks"));
                      }};

} // namespace
