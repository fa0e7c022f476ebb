#include "lesson/LessonDocument.h"

#include "AudioTestSupport.h"
#include "NetTestSupport.h"
#include "RecordingSoundDevice.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "lesson/LessonObserver.h"
#include "net/RequestEncoder.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace vorel::test {
namespace {

constexpr int64_t kSecond = 10'000'000;

std::string NameOf(const LinkNode* node) {
    const InfoRec1* record = InfoListClass1::Record(node);
    return record ? record->Description : "top";
}

// Writes down what the document tells, in order, and checks that every
// change is bracketed and seen while the tree is in the stated shape.
class RecordingObserver : public LessonObserver {
public:
    std::vector<std::string> events;
    int open = 0;

    void BeginReset() override { Begin("reset"); }
    void EndReset() override { End(); }
    void BeginInsert(LinkNode* parent, int32_t row) override {
        Begin("insert " + NameOf(parent) + " " + std::to_string(row));
    }
    void EndInsert() override { End(); }
    void BeginRemove(LinkNode* node) override { Begin("remove " + NameOf(node)); }
    void EndRemove() override { End(); }
    void ParagraphChanged(LinkNode* node) override { events.push_back("changed " + NameOf(node)); }
    void ColumnFlagsChanged() override { events.push_back("flags"); }
    void NameChanged() override { events.push_back("name"); }

private:
    void Begin(const std::string& what) {
        EXPECT_EQ(open, 0) << what;
        ++open;
        events.push_back(what);
    }
    void End() {
        EXPECT_EQ(open, 1);
        --open;
    }
};

// A document on a recording device with an observer.
struct DocumentRig {
    TWMIn in;
    TDXAudioOut out;
    std::optional<LessonDocument> lesson;
    RecordingObserver observer;

    explicit DocumentRig(NetClass* net = nullptr) {
        out.CreateDevice(std::make_unique<RecordingSoundDevice>());
        lesson.emplace(in, out, net);
        lesson->AddObserver(&observer);
    }
    ~DocumentRig() {
        lesson->RemoveObserver(&observer);
        lesson.reset();
    }
    LinkNode* Find(const std::string& description, const LinkNode* under = nullptr) {
        if (!under)
            under = lesson->Paragraphs().Root();
        for (LinkNode* n = under->FirstChild; n; n = n->Next) {
            if (NameOf(n) == description)
                return n;
            if (LinkNode* found = Find(description, n))
                return found;
        }
        return nullptr;
    }
    // Section P [20 s, 30 s) with sentences S1 [20, 25) and S2 [25, 30);
    // section Q [30, 40) without children.
    void TwoSections() {
        lesson->ReplaceParagraphs([this] {
            InfoListClass1& p = lesson->Paragraphs();
            p.DeleteChildren(p.Root(), true);
            LinkNode* section = p.AddParagraph(nullptr, "P", 20 * kSecond, 30 * kSecond, "", "");
            p.AddParagraph(section, "S1", 20 * kSecond, 25 * kSecond, "", "");
            p.AddParagraph(section, "S2", 25 * kSecond, 30 * kSecond, "", "");
            p.AddParagraph(nullptr, "Q", 30 * kSecond, 40 * kSecond, "", "");
        });
        lesson->SetInfoModified(false);
        observer.events.clear();
    }
    std::pair<int64_t, int64_t> Bounds(const std::string& description) {
        const InfoRec1* r = InfoListClass1::Record(Find(description));
        return {r->StartPos, r->EndPos};
    }
};

InfoRec1 Values(const std::string& description, int64_t start, int64_t end) {
    InfoRec1 values;
    values.Description = description;
    values.StartPos = start;
    values.EndPos = end;
    return values;
}

TEST(LessonDocument, TheEditStepWritesTheRecordAndKeepsTheTreeContiguous) {
    struct Case {
        const char* name;
        const char* edited;
        int64_t start;
        int64_t end;
        std::vector<std::pair<const char*, std::pair<int64_t, int64_t>>> expected;
    };
    const std::vector<Case> cases = {
        {"a section widened moves its children and its neighbour",
         "P",
         18,
         32,
         {{"P", {18, 32}}, {"S1", {18, 25}}, {"S2", {25, 32}}, {"Q", {32, 40}}}},
        {"a sentence moves its sibling and keeps its section's outer bounds",
         "S1",
         20,
         27,
         {{"S1", {20, 27}}, {"S2", {27, 30}}, {"P", {20, 30}}}},
        {"the last sentence pushes the section and the next one",
         "S2",
         25,
         33,
         {{"S2", {25, 33}}, {"P", {20, 33}}, {"Q", {33, 40}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentRig rig;
        rig.TwoSections();
        InfoRec1 values = Values(c.edited, c.start * kSecond, c.end * kSecond);
        values.ForeignText = "text";
        values.Translation = Local("译文");
        rig.lesson->ApplyEdit(rig.Find(c.edited), values);
        for (const auto& [name, bounds] : c.expected)
            EXPECT_EQ(rig.Bounds(name),
                      std::make_pair(bounds.first * kSecond, bounds.second * kSecond))
                << name;
        EXPECT_EQ(InfoListClass1::Record(rig.Find(c.edited))->Translation, Local("译文"));
        EXPECT_EQ(rig.observer.events,
                  (std::vector<std::string>{std::string("changed ") + c.edited}));
        EXPECT_TRUE(rig.lesson->InfoModified());
    }
}

TEST(LessonDocument, NewAndDeletedParagraphsAreBracketedForObservers) {
    DocumentRig rig;
    rig.TwoSections();
    LinkNode* after = rig.lesson->NewParagraph(NewParagraphMode::After, rig.Find("S1"),
                                               Values("S1b", 24 * kSecond, 26 * kSecond));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->Index, 1);
    // The neighbours follow the new bounds.
    EXPECT_EQ(rig.Bounds("S1").second, 24 * kSecond);
    EXPECT_EQ(rig.Bounds("S2").first, 26 * kSecond);
    rig.lesson->NewParagraph(NewParagraphMode::Before, rig.Find("Q"),
                             Values("O", 30 * kSecond, 31 * kSecond));
    rig.lesson->NewParagraph(NewParagraphMode::Child, nullptr,
                             Values("Z", 40 * kSecond, 41 * kSecond));
    rig.lesson->NewParagraph(NewParagraphMode::Child, rig.Find("Q"),
                             Values("Q1", 31 * kSecond, 40 * kSecond));
    EXPECT_EQ(rig.lesson->NewParagraph(NewParagraphMode::After, nullptr, Values("x", 0, 1)),
              nullptr);
    EXPECT_TRUE(rig.lesson->InfoModified());

    // Deleting focuses the next sibling, else the previous, else the parent.
    EXPECT_EQ(rig.lesson->DeleteParagraph(rig.Find("S1")), rig.Find("S1b"));
    EXPECT_EQ(rig.lesson->DeleteParagraph(rig.Find("Q1")), rig.Find("Q"));
    EXPECT_EQ(rig.lesson->DeleteParagraph(nullptr), nullptr);
    EXPECT_EQ(rig.observer.events,
              (std::vector<std::string>{"insert P 1", "insert top 1", "insert top 3", "insert Q 0",
                                        "remove S1", "remove Q1"}));
    EXPECT_EQ(rig.observer.open, 0);
}

// The tree as its *.info bytes: an undo must give back exactly these.
std::string TreeBytes(LessonDocument& lesson) {
    MemoryStreamClass stream;
    lesson.Paragraphs().SaveToStream(stream, lesson.Paragraphs().Root());
    return std::string(stream.Memory(), static_cast<std::size_t>(stream.GetSize()));
}

TEST(LessonDocument, EveryEditIsUndoneAndRedoneExactlyWithTheModifiedFlag) {
    using Edit = std::function<void(DocumentRig&)>;
    struct Case {
        const char* name;
        Edit edit;
    };
    const std::vector<Case> cases = {
        {"new after, moving the neighbours",
         [](DocumentRig& r) {
             r.lesson->NewParagraph(NewParagraphMode::After, r.Find("S1"),
                                    Values("N", 24 * kSecond, 26 * kSecond));
         }},
        {"new child",
         [](DocumentRig& r) {
             r.lesson->NewParagraph(NewParagraphMode::Child, r.Find("Q"),
                                    Values("Q1", 31 * kSecond, 40 * kSecond));
         }},
        {"edit widening a section",
         [](DocumentRig& r) {
             r.lesson->ApplyEdit(r.Find("P"), Values("P", 18 * kSecond, 32 * kSecond));
         }},
        {"delete a section with its sentences",
         [](DocumentRig& r) { r.lesson->DeleteParagraph(r.Find("P")); }},
        {"a bulk change",
         [](DocumentRig& r) {
             r.lesson->ReplaceParagraphs([&] {
                 InfoListClass1& p = r.lesson->Paragraphs();
                 p.DeleteChildren(p.Root(), true);
                 p.AddParagraph(nullptr, "Z", 0, kSecond, "", "");
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentRig rig;
        rig.TwoSections();
        const std::string saved = TreeBytes(*rig.lesson);
        c.edit(rig);
        const std::string edited = TreeBytes(*rig.lesson);
        ASSERT_NE(edited, saved);
        EXPECT_TRUE(rig.lesson->InfoModified());
        EXPECT_TRUE(rig.lesson->CanUndo());
        EXPECT_FALSE(rig.lesson->CanRedo());

        rig.observer.events.clear();
        ASSERT_TRUE(rig.lesson->Undo());
        EXPECT_EQ(TreeBytes(*rig.lesson), saved);
        EXPECT_FALSE(rig.lesson->InfoModified());
        EXPECT_EQ(rig.observer.events, std::vector<std::string>{"reset"});
        ASSERT_TRUE(rig.lesson->Redo());
        EXPECT_EQ(TreeBytes(*rig.lesson), edited);
        EXPECT_TRUE(rig.lesson->InfoModified());
        EXPECT_FALSE(rig.lesson->Redo());
        // The sections were a bulk change too: undone, the tree is empty.
        ASSERT_TRUE(rig.lesson->Undo());
        ASSERT_TRUE(rig.lesson->Undo());
        EXPECT_EQ(rig.lesson->Paragraphs().Root()->ChildCount, 0);
        EXPECT_TRUE(rig.lesson->InfoModified());
        EXPECT_FALSE(rig.lesson->Undo());
    }
}

TEST(LessonDocument, UndoFollowsSavesAndALoadClearsTheSteps) {
    TempDir dir;
    std::filesystem::copy_file(AudioFixturePath("cbr48-mono.mp3"), dir.File("a.mp3"));
    DocumentRig rig;
    rig.lesson->OpenLocalLesson(dir.File("a.mp3"));
    EXPECT_FALSE(rig.lesson->CanUndo());
    rig.lesson->NewParagraph(NewParagraphMode::Child, nullptr, Values("A", 0, kSecond));
    rig.lesson->NewParagraph(NewParagraphMode::After, rig.Find("A"),
                             Values("B", kSecond, 2 * kSecond));
    rig.lesson->SaveLesson();
    EXPECT_FALSE(rig.lesson->InfoModified());
    // Undo past the save is a change again; redo back to it is not.
    ASSERT_TRUE(rig.lesson->Undo());
    EXPECT_TRUE(rig.lesson->InfoModified());
    EXPECT_EQ(rig.Find("B"), nullptr);
    ASSERT_TRUE(rig.lesson->Undo());
    EXPECT_EQ(rig.lesson->Paragraphs().Root()->ChildCount, 0);
    EXPECT_TRUE(rig.lesson->InfoModified());
    ASSERT_TRUE(rig.lesson->Redo());
    ASSERT_TRUE(rig.lesson->Redo());
    EXPECT_FALSE(rig.lesson->InfoModified());
    // A new edit after an undo drops the redo step.
    ASSERT_TRUE(rig.lesson->Undo());
    rig.lesson->DeleteParagraph(rig.Find("A"));
    EXPECT_FALSE(rig.lesson->CanRedo());

    rig.lesson->OpenLocalLesson(dir.File("a.info"));
    EXPECT_FALSE(rig.lesson->CanUndo());
    EXPECT_FALSE(rig.lesson->CanRedo());
    EXPECT_FALSE(rig.lesson->InfoModified());
    EXPECT_NE(rig.Find("B"), nullptr);
    rig.lesson->ForgetLesson();
    EXPECT_FALSE(rig.lesson->CanUndo());
}

TEST(LessonDocument, ForgettingAndStartingLessonsResetTheFlags) {
    DocumentRig rig;
    rig.lesson->LoadAudioFile(AudioFixturePath("cbr48-mono.mp3"));
    rig.TwoSections();
    rig.lesson->SetLessonTitle("Old");
    rig.lesson->SetMayEdit(true);
    rig.lesson->SetInfoModified(true);
    rig.lesson->SetAudioModified(true);

    rig.lesson->StartLesson("7");
    EXPECT_EQ(rig.lesson->LessonId(), "7");
    EXPECT_FALSE(rig.lesson->InfoModified());
    EXPECT_FALSE(rig.lesson->AudioModified());
    EXPECT_TRUE(rig.lesson->MayEdit()); // known only after the rights check
    EXPECT_EQ(rig.lesson->Paragraphs().Root()->ChildCount, 0);
    EXPECT_FALSE(rig.in.Opened());
    EXPECT_EQ(rig.lesson->AudioData().GetSize(), 0);
    EXPECT_EQ(rig.lesson->LessonName(), "");

    rig.lesson->ForgetLesson();
    EXPECT_EQ(rig.lesson->LessonId(), "-1");
    EXPECT_FALSE(rig.lesson->MayEdit());
    EXPECT_EQ(rig.observer.events,
              (std::vector<std::string>{"name", "reset", "name", "reset", "name"}));

    rig.lesson->SetColumnFlags(2);
    rig.lesson->SetColumnFlags(2);
    EXPECT_EQ(rig.observer.events.back(), "flags");
    EXPECT_EQ(std::count(rig.observer.events.begin(), rig.observer.events.end(), "flags"), 1);
}

TEST(LessonDocument, LocalLessonsOpenAndSaveToTheirOwnFile) {
    TempDir dir;
    const std::string mp3 = dir.File("talk.mp3");
    std::filesystem::copy_file(AudioFixturePath("cbr48-mono.mp3"), mp3);
    DocumentRig rig;
    rig.lesson->OpenLocalLesson(mp3);
    EXPECT_TRUE(rig.in.Opened());
    EXPECT_TRUE(rig.lesson->HasAudio());
    EXPECT_GT(rig.lesson->AudioDuration(), 0);
    EXPECT_TRUE(rig.lesson->MayEdit());
    EXPECT_TRUE(rig.lesson->IsLocalLesson());
    EXPECT_EQ(rig.lesson->LessonName(), "talk");
    EXPECT_EQ(rig.lesson->LessonId(), "-1");
    rig.lesson->NewParagraph(NewParagraphMode::Child, nullptr, Values("A", 0, kSecond));
    EXPECT_TRUE(rig.lesson->InfoModified());
    rig.lesson->SaveLesson();
    EXPECT_FALSE(rig.lesson->InfoModified());
    ASSERT_TRUE(std::filesystem::exists(dir.File("talk.info")));

    DocumentRig other;
    other.lesson->OpenLocalLesson(dir.File("talk.info"));
    EXPECT_EQ(other.lesson->Paragraphs().Root()->ChildCount, 1);
    EXPECT_TRUE(other.in.Opened());

    // A damaged file is refused and the open lesson stays.
    std::ofstream(dir.File("bad.info"), std::ios::binary) << "garbage";
    EXPECT_THROW(other.lesson->OpenLocalLesson(dir.File("bad.info")), Exception);
    EXPECT_EQ(other.lesson->Paragraphs().Root()->ChildCount, 1);
    EXPECT_TRUE(other.in.Opened());
    EXPECT_EQ(other.lesson->LessonName(), "talk");

    // A file that does not decode: the decoder's message, no audio.
    std::ofstream(dir.File("noise.mp3"), std::ios::binary) << std::string(4000, '\x17');
    try {
        other.lesson->OpenLocalLesson(dir.File("noise.mp3"));
        ADD_FAILURE() << "noise decoded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Local("无法解码音频数据"));
    }
    EXPECT_FALSE(other.in.Opened());
}

TEST(LessonDocument, ReplacingAModifiedLessonAsksFirst) {
    struct Case {
        std::deque<bool> answers;
        bool replace;
        bool saved;
    };
    const std::vector<Case> cases = {
        {{true}, true, true}, {{false, true}, true, false}, {{false, false}, false, false}};
    for (const auto& c : cases) {
        TempDir dir;
        std::filesystem::copy_file(AudioFixturePath("cbr48-mono.mp3"), dir.File("a.mp3"));
        DocumentRig rig;
        rig.lesson->OpenLocalLesson(dir.File("a.mp3"));
        EXPECT_TRUE(rig.lesson->ConfirmReplaceLesson());
        rig.lesson->NewParagraph(NewParagraphMode::Child, nullptr, Values("A", 0, kSecond));
        RecordingMessageHelpers boxes;
        boxes.confirmAnswers = c.answers;
        EXPECT_EQ(rig.lesson->ConfirmReplaceLesson(), c.replace);
        EXPECT_EQ(std::filesystem::exists(dir.File("a.info")), c.saved);
        EXPECT_EQ(rig.lesson->InfoModified(), !c.saved);
    }
}

TEST(LessonDocument, WithoutAServerTransfersRaise) {
    DocumentRig rig;
    EXPECT_THROW(rig.lesson->DownloadAudio("7"), Exception);
    EXPECT_THROW(rig.lesson->UploadInfo(), Exception);
}

// The lesson's transfers go through the server client with their titles,
// catalog ids and paths.
TEST(LessonDocument, TransfersUseTheirTitlesCatalogIdsAndPaths) {
    NetFixture fixture;
    fixture.LogIn("77");
    DocumentRig rig(&fixture.net);
    LessonDocument& lesson = *rig.lesson;

    const auto mp3 = ReadFixtureBytes("cbr48-mono.mp3");
    fixture.server.Script({LoopbackServer::Ok(Compressed(std::string(mp3.begin(), mp3.end())))});
    lesson.DownloadAudio("7");
    EXPECT_TRUE(rig.in.Opened());
    EXPECT_FALSE(lesson.AudioModified());

    InfoListClass1 paragraphs;
    paragraphs.AddParagraph(nullptr, "A", 0, kSecond, "x", "y");
    MemoryStreamClass info;
    paragraphs.SaveToStream(info, paragraphs.Root());
    fixture.server.Script({LoopbackServer::Ok(Compressed(Contents(info)))});
    lesson.SetInfoModified(true);
    lesson.DownloadInfo("7");
    EXPECT_EQ(lesson.Paragraphs().Root()->ChildCount, 1);
    EXPECT_FALSE(lesson.InfoModified());

    lesson.SetLessonId("7");
    lesson.SetInfoModified(true);
    lesson.SetAudioModified(true);
    fixture.Answer("0");
    lesson.UploadInfo();
    EXPECT_FALSE(lesson.InfoModified());
    // A refused upload keeps its flag.
    fixture.Answer("1 NoRight");
    EXPECT_THROW(lesson.UploadAudio(), Exception);
    EXPECT_TRUE(lesson.AudioModified());
    fixture.Answer("0");
    lesson.UploadAudio();
    EXPECT_FALSE(lesson.AudioModified());

    EXPECT_EQ(fixture.windows.log.tasks,
              (std::vector<std::string>{Local("下载音频文件"), Local("下载复读信息"),
                                        Local("上传复读信息"), Local("上传音频文件"),
                                        Local("上传音频文件")}));
    const auto requests = fixture.server.Requests();
    ASSERT_EQ(requests.size(), 6u);
    struct Expected {
        size_t request;
        const char* catalog;
        const char* path;
    };
    for (const Expected& e : {Expected{1, "30", "../../db/"}, Expected{2, "20", "../../db/V1/"},
                              Expected{3, "20", "../../db/V1/"}, Expected{5, "30", "../../db/"}}) {
        const std::string body = LoopbackServer::BodyOf(requests[e.request]);
        SCOPED_TRACE(body.substr(0, 400));
        const bool form = body.find("CatalogID=") != std::string::npos;
        const std::string catalog = form ? std::string("CatalogID=") + e.catalog
                                         : std::string("\"CatalogID\"\r\n\r\n") + e.catalog;
        EXPECT_NE(body.find(catalog), std::string::npos);
        const std::string path = form ? "Path=" + RequestEncoder::UrlEncode(e.path)
                                      : std::string("\"Path\"\r\n\r\n") + e.path + "\r\n";
        EXPECT_NE(body.find(path), std::string::npos);
        EXPECT_NE(body.find(form ? "FileID=7" : "\"FileID\"\r\n\r\n7"), std::string::npos);
    }
    rig.out.SetInput(nullptr);
}

// A lesson from the server replaces the current one only when both files
// arrived and decode; any failure leaves the current lesson as it was.
TEST(LessonDocument, FailedDownloadKeepsTheCurrentLesson) {
    NetFixture fixture;
    fixture.LogIn("77");
    DocumentRig rig(&fixture.net);
    LessonDocument& lesson = *rig.lesson;

    const auto mp3Bytes = ReadFixtureBytes("cbr48-mono.mp3");
    const std::string mp3 = Compressed(std::string(mp3Bytes.begin(), mp3Bytes.end()));
    const auto infoOf = [](const std::string& description) {
        InfoListClass1 paragraphs;
        paragraphs.AddParagraph(nullptr, description, 0, kSecond, "x", "y");
        MemoryStreamClass info;
        paragraphs.SaveToStream(info, paragraphs.Root());
        return Compressed(Contents(info));
    };
    fixture.server.Script({LoopbackServer::Ok(mp3)});
    fixture.server.Script({LoopbackServer::Ok(infoOf("A"))});
    lesson.DownloadLesson("7");
    ASSERT_EQ(lesson.LessonId(), "7");
    ASSERT_NE(rig.Find("A"), nullptr);
    const int64_t duration = lesson.AudioDuration();
    ASSERT_GT(duration, 0);

    const LoopbackServer::Reply down{"", LoopbackServer::Ending::Reset};
    struct Case {
        const char* what;
        std::vector<LoopbackServer::Reply> replies;
    };
    const std::vector<Case> cases = {
        {"server down", {down}},
        {"info lost", {{LoopbackServer::Ok(mp3)}, down}},
        {"audio undecodable",
         {{LoopbackServer::Ok(Compressed(std::string(4096, 'z')))},
          {LoopbackServer::Ok(infoOf("B"))}}},
        {"info damaged",
         {{LoopbackServer::Ok(mp3)}, {LoopbackServer::Ok(Compressed(std::string(64, '\x7f')))}}},
    };
    lesson.SetMayEdit(true);
    lesson.SetInfoModified(true);
    LinkNode* const a = rig.Find("A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.observer.events.clear();
        for (const auto& reply : c.replies)
            fixture.server.Script(reply);
        EXPECT_THROW(lesson.DownloadLesson("8"), Exception);
        EXPECT_EQ(lesson.LessonId(), "7");
        EXPECT_EQ(rig.Find("A"), a);
        EXPECT_EQ(lesson.Paragraphs().Root()->ChildCount, 1);
        EXPECT_TRUE(rig.in.Opened());
        EXPECT_EQ(lesson.AudioDuration(), duration);
        EXPECT_TRUE(lesson.MayEdit());
        EXPECT_TRUE(lesson.InfoModified());
        // No reset: the view keeps its rows and focus.
        EXPECT_TRUE(rig.observer.events.empty());
    }

    // Once the server answers, the same lesson loads.
    fixture.server.Script({LoopbackServer::Ok(mp3)});
    fixture.server.Script({LoopbackServer::Ok(infoOf("B"))});
    lesson.DownloadLesson("8");
    EXPECT_EQ(lesson.LessonId(), "8");
    EXPECT_EQ(rig.Find("A"), nullptr);
    EXPECT_NE(rig.Find("B"), nullptr);
    EXPECT_TRUE(rig.in.Opened());
    EXPECT_FALSE(lesson.InfoModified());
    rig.out.SetInput(nullptr);
}

// A lesson downloaded without the right to edit it: edits are the learner's
// own, and the questions offer to keep them as a local lesson.
TEST(LessonDocument, EditsWithoutRightsAreSavedAsALocalLesson) {
    const auto mp3Bytes = ReadFixtureBytes("cbr48-mono.mp3");
    const std::string mp3(mp3Bytes.begin(), mp3Bytes.end());
    InfoListClass1 served;
    served.AddParagraph(nullptr, "A", 0, kSecond, "x", "y");
    MemoryStreamClass servedInfo;
    served.SaveToStream(servedInfo, served.Root());
    const std::string info = Contents(servedInfo);
    const std::string saveAsLocal =
        Local("信息已修改，但你没有修改这个课文的权限。是否另存为本地课程？");

    struct Case {
        const char* name;
        std::deque<bool> answers;
        bool folderChosen;
        bool replaced;
        bool savedLocally;
    };
    const std::vector<Case> cases = {
        {"save as local into the chosen folder", {true}, true, true, true},
        {"save as local, but no folder chosen: keep", {true}, false, false, false},
        {"discard", {false, true}, true, true, false},
        {"keep", {false, false}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetFixture fixture;
        fixture.LogIn("77");
        DocumentRig rig(&fixture.net);
        LessonDocument& lesson = *rig.lesson;
        TempDir dir;
        int asked = 0;
        lesson.SetLocalFolderChooser([&] {
            ++asked;
            return c.folderChosen ? dir.Path().string() : std::string();
        });
        fixture.server.Script({LoopbackServer::Ok(Compressed(mp3))});
        fixture.server.Script({LoopbackServer::Ok(Compressed(info))});
        lesson.DownloadLesson("7");
        lesson.SetLessonTitle(Local("第一课/对话"));
        ASSERT_FALSE(lesson.MayEdit());
        ASSERT_FALSE(lesson.MaySaveInPlace());
        lesson.NewParagraph(NewParagraphMode::After, rig.Find("A"),
                            Values("B", kSecond, 2 * kSecond));

        const std::size_t requests = fixture.server.Requests().size();
        RecordingMessageHelpers boxes;
        boxes.confirmAnswers = c.answers;
        EXPECT_EQ(lesson.ConfirmReplaceLesson(), c.replaced);
        ASSERT_FALSE(boxes.boxes.empty());
        EXPECT_EQ(boxes.boxes.front().text, saveAsLocal);
        EXPECT_EQ(boxes.boxes.size(), c.answers.size());
        EXPECT_EQ(asked, c.answers.front() ? 1 : 0);
        // Nothing went to the server.
        EXPECT_EQ(fixture.server.Requests().size(), requests);

        const std::string infoPath = dir.File("第一课_对话.info");
        EXPECT_EQ(std::filesystem::exists(infoPath), c.savedLocally);
        EXPECT_EQ(std::filesystem::exists(dir.File("第一课_对话.mp3")), c.savedLocally);
        EXPECT_EQ(lesson.IsLocalLesson(), c.savedLocally);
        EXPECT_EQ(lesson.InfoModified(), !c.savedLocally);
        if (!c.savedLocally)
            continue;
        EXPECT_EQ(lesson.LessonId(), "-1");
        EXPECT_TRUE(lesson.MayEdit());
        EXPECT_EQ(lesson.LessonName(), Local("第一课_对话"));
        // Saved again, it goes to its own file; a second save-as does not
        // overwrite the first.
        lesson.DeleteParagraph(rig.Find("A"));
        EXPECT_TRUE(lesson.SaveLesson());
        EXPECT_EQ(lesson.SaveAsLocalLesson(dir.Path().string()), dir.File("第一课_对话 (2).info"));
        rig.out.SetInput(nullptr);

        DocumentRig reopened;
        reopened.lesson->OpenLocalLesson(infoPath);
        EXPECT_TRUE(reopened.in.Opened());
        EXPECT_EQ(reopened.lesson->Paragraphs().Root()->ChildCount, 1);
        EXPECT_NE(reopened.Find("B"), nullptr);
        EXPECT_EQ(std::filesystem::file_size(dir.File("第一课_对话.mp3")), mp3.size());
    }
}

} // namespace
} // namespace vorel::test
