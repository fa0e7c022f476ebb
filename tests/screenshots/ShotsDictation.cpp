/*
 * Renders the two dictation windows. RenderWriteForm plays a fixture MP3 through an input, into an
 * output that sends its sound to a recording test device. It then builds a three-sentence French
 * lesson and shows the writing window with the first answer done and the second half typed.
 * RenderViewForm fills a temporary database with three dictation records plus one damaged row,
 * then shows the records window. Every database, stream and audio object is local to its function
 * and goes away once the image is saved.
 */
#include "Screenshot.h"

#include "RecordingSoundDevice.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "dictation/ListenItemClass.h"
#include "dictation/qt/ListenViewForm.h"
#include "dictation/qt/ListenWriteForm.h"
#include "foundation/MemoryStreamClass.h"
#include "foundation/TextCodec.h"
#include "lesson/InfoListClass1.h"
#include "objectdb/ObjectDBMSClass.h"
#include "objectdb/VirtualSetClass.h"
#include "support/TempDir.h"

#include <QPlainTextEdit>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using vorel::Local;
using vorel::screenshots::Register;
using vorel::screenshots::Save;

// The whole file is read into memory and the position reset to 0, so the audio reader starts at
// the first byte; a file that cannot be opened gives an empty stream.
std::unique_ptr<vorel::MemoryStreamClass> FixtureStream(const char* name) {
    std::ifstream in(std::string(VOREL_FIXTURES_DIR) + "/" + name, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    auto stream = std::make_unique<vorel::MemoryStreamClass>();
    stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream->SetPosition(0);
    return stream;
}

void RenderWriteForm(const QString& directory) {
    vorel::test::TempDir dir;
    vorel::ObjectDBMSClass dbms;
    dbms.Connection().SetDatabaseName(dir.File("Vorel.xDB"));
    auto stream = FixtureStream("cbr22-mono.mp3");
    vorel::TWMIn audioIn;
    vorel::TDXAudioOut audioOut;
    // The output drives a recording test device instead of sound hardware.
    audioOut.CreateDevice(std::make_unique<vorel::test::RecordingSoundDevice>());
    // The stream is given before OpenSource, and the source is opened before the output is hooked
    // to it.
    audioIn.SetStream(stream.get());
    audioIn.OpenSource();
    audioOut.SetInput(&audioIn);

    vorel::InfoListClass1 tree;
    vorel::LinkNode* lesson =
        tree.AddParagraph(nullptr, Local("第三课 在咖啡馆"), 0, 30'000'000, "", "");
    vorel::LinkNode* part = tree.AddParagraph(lesson, Local("第一部分"), 0, 30'000'000, "", "");
    tree.AddParagraph(part, Local("第1句"), 0, 10'000'000, Local("Bonjour, je voudrais un café."),
                      "");
    tree.AddParagraph(part, Local("第2句"), 10'000'000, 20'000'000,
                      Local("Avec du lait, s'il vous plaît."), "");
    tree.AddParagraph(part, Local("第3句"), 20'000'000, 30'000'000, Local("Ça fait combien ?"), "");

    vorel::ListenWriteForm form(nullptr, tree, lesson, Local("法语入门 - 第三课"), audioIn,
                                audioOut, dbms);
    form.show();
    // The first answer is typed and NextSentence moves on, so the second sentence is current with
    // a partial answer in the box.
    form.AnswerEdit->setPlainText(QStringLiteral("Bonjour je voudrais un cafe"));
    form.NextSentence();
    form.AnswerEdit->setPlainText(QStringLiteral("Avec du lait s'il vous"));
    Save(form, directory, QStringLiteral("dictation-window"));
    // Playback is stopped and the output unhooked from the input before the locals it refers to
    // are destroyed.
    audioOut.Stop(false);
    audioOut.SetInput(nullptr);
}

// Builds one saved record, pairing each foreign sentence with the answer typed for it.
void AddRecord(vorel::ObjectDBMSClass& dbms, const char* lesson, const char* title, double date,
               const std::vector<std::pair<const char*, const char*>>& answers) {
    vorel::ListenItemClass item;
    item.SetLessonTitle(Local(lesson));
    item.SetDictationTitle(Local(title));
    item.SetDictationDate(date);
    for (const auto& [foreignText, answer] : answers)
        item.AddAnswer(Local(foreignText), Local(answer));
    item.SaveRecord(dbms);
}

void RenderViewForm(const QString& directory) {
    vorel::test::TempDir dir;
    vorel::ObjectDBMSClass dbms;
    dbms.Connection().SetDatabaseName(dir.File("Vorel.xDB"));
    AddRecord(dbms, "英语听力 - 第一课", "第一课 - 第一部分", 46002.40,
              {{"I am going home now.", "I going home now"},
               {"The weather is nice today.", "the whether is nice today"}});
    AddRecord(dbms, "法语入门 - 第三课", "第三课 在咖啡馆", 46003.62,
              {{"Bonjour, je voudrais un café.", "bonjour je voudrais un cafe"},
               {"Avec du lait, s'il vous plaît.", "avec le lait s'il vous plait plait"},
               {"Ça fait combien ?", "ca fait combien"}});
    AddRecord(dbms, "汉语 - 第二课", "第二课", 46004.75,
              {{"我们是学生。", "我们是学声"}, {"今天天气很好。", "今天天气好"}});
    {
        // This row is appended straight through the table, without SaveRecord, and its Answers
        // field holds the bare text "damaged". The window therefore shows one row that is not a
        // regular answers record.
        vorel::ListenItemClass damaged;
        damaged.SetLessonTitle(Local("英语听力 - 第二课"));
        damaged.SetDictationDate(46005.5);
        damaged.RowObject->Answers.WriteText("damaged");
        // The set lives only inside this block, so it is closed before ListenViewForm reads the
        // table.
        auto set = dbms.OpenTable(*damaged.RowObject);
        set->Open(false, nullptr);
        set->Append(nullptr);
    }
    vorel::ListenViewForm form(nullptr, dbms);
    Save(form, directory, QStringLiteral("dictation-records"));
}

// These functions are registered directly, since each already has the signature that Register
// expects.
const Register writeForm{QStringLiteral("dictation-window"), RenderWriteForm};
const Register viewForm{QStringLiteral("dictation-records"), RenderViewForm};

} // namespace
