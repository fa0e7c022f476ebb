/*
 * Tests a lesson's lifetime in the document. Starting or forgetting a lesson resets its flags and
 * tree. Local lessons open from their audio or their .info file and save beside it, and replacing
 * a modified lesson first asks through scripted message boxes. Server transfers go through
 * NetFixture's loopback server, whose replies are consumed in request order: the compressed audio
 * first, then the compressed info. A download replaces the current lesson only when both parts
 * arrive and decode. A downloaded lesson without edit rights offers to keep the edits as a local
 * lesson instead.
 */
#include "LessonDocumentRig.h"

#include <gtest/gtest.h>

// The document's lessons: starting, opening and saving local ones, and the server's transfers.

namespace vorel::test {
namespace {

// Only the title changes and the lesson lifecycle notify. The first "name" comes from
// SetLessonTitle; StartLesson and ForgetLesson each add a "reset" and then a "name". The flag
// setters add nothing.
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
    // Starting a lesson also closes the audio input and empties the audio data and the lesson
    // name.
    EXPECT_FALSE(rig.in.Opened());
    EXPECT_EQ(rig.lesson->AudioData().GetSize(), 0);
    EXPECT_EQ(rig.lesson->LessonName(), "");

    rig.lesson->ForgetLesson();
    EXPECT_EQ(rig.lesson->LessonId(), "-1");
    EXPECT_FALSE(rig.lesson->MayEdit());
    EXPECT_EQ(rig.observer.events,
              (std::vector<std::string>{"name", "reset", "name", "reset", "name"}));

    // Only a change is reported: setting the same value twice gives a single "flags".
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
    // An audio file opens as a local, editable lesson named after its file stem, with the id "-1".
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
    // The .info is written beside the audio under the same stem.
    rig.lesson->SaveLesson();
    EXPECT_FALSE(rig.lesson->InfoModified());
    ASSERT_TRUE(std::filesystem::exists(dir.File("talk.info")));

    DocumentRig other;
    // Opening the .info also opens audio, as in.Opened shows for this second rig.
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
    // Unlike the damaged .info above, a failed decode leaves the input closed: the previous audio
    // does not stay open.
    EXPECT_FALSE(other.in.Opened());
}

// The answers are consumed in order. {true}: save, then replace. {false, true}: don't save, but
// replace anyway. {false, false}: keep the current lesson.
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
        // An unmodified lesson is replaced without a question, since no answers are queued here.
        EXPECT_TRUE(rig.lesson->ConfirmReplaceLesson());
        rig.lesson->NewParagraph(NewParagraphMode::Child, nullptr, Values("A", 0, kSecond));
        RecordingMessageHelpers boxes;
        boxes.confirmAnswers = c.answers;
        EXPECT_EQ(rig.lesson->ConfirmReplaceLesson(), c.replace);
        EXPECT_EQ(std::filesystem::exists(dir.File("a.info")), c.saved);
        EXPECT_EQ(rig.lesson->InfoModified(), !c.saved);
    }
}

// The rig was built with a null net client, so both transfers throw.
TEST(LessonDocument, WithoutAServerTransfersRaise) {
    DocumentRig rig;
    EXPECT_THROW(rig.lesson->DownloadLesson("7"), Exception);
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
    InfoListClass1 paragraphs;
    paragraphs.AddParagraph(nullptr, "A", 0, kSecond, "x", "y");
    MemoryStreamClass info;
    paragraphs.SaveToStream(info, paragraphs.Root());
    // Replies are consumed in request order: the download fetches the audio first and the info
    // second, the same order as the logged tasks below.
    fixture.server.Script({LoopbackServer::Ok(Compressed(std::string(mp3.begin(), mp3.end())))});
    fixture.server.Script({LoopbackServer::Ok(Compressed(Contents(info)))});
    // Both flags are set first, so that the download is seen to clear them.
    lesson.SetAudioModified(true);
    lesson.SetInfoModified(true);
    lesson.DownloadLesson("7");
    EXPECT_TRUE(rig.in.Opened());
    EXPECT_FALSE(lesson.AudioModified());
    EXPECT_EQ(lesson.Paragraphs().Root()->ChildCount, 1);
    EXPECT_FALSE(lesson.InfoModified());

    lesson.SetLessonId("7");
    lesson.SetInfoModified(true);
    lesson.SetAudioModified(true);
    // An answer of "0" lets the upload clear its flag; "1 NoRight" below makes it throw instead.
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

    // One window task per transfer, including the refused audio upload.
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
    // Requests 1 to 5 follow the transfers in order, and 4, the refused upload, is skipped. Audio
    // goes with catalog 30 and ../../db/, the info with 20 and ../../db/V1/.
    for (const Expected& e : {Expected{1, "30", "../../db/"}, Expected{2, "20", "../../db/V1/"},
                              Expected{3, "20", "../../db/V1/"}, Expected{5, "30", "../../db/"}}) {
        const std::string body = LoopbackServer::BodyOf(requests[e.request]);
        SCOPED_TRACE(body.substr(0, 400));
        // The body is either a form, with Path URL-encoded after "=", or multipart, with the value
        // after the quoted field name and a blank line; both layouts are checked.
        const bool form = body.find("CatalogID=") != std::string::npos;
        const std::string catalog = form ? std::string("CatalogID=") + e.catalog
                                         : std::string("\"CatalogID\"\r\n\r\n") + e.catalog;
        EXPECT_NE(body.find(catalog), std::string::npos);
        const std::string path = form ? "Path=" + RequestEncoder::UrlEncode(e.path)
                                      : std::string("\"Path\"\r\n\r\n") + e.path + "\r\n";
        EXPECT_NE(body.find(path), std::string::npos);
        EXPECT_NE(body.find(form ? "FileID=7" : "\"FileID\"\r\n\r\n7"), std::string::npos);
    }
    // The output drops its input before the rig is torn down.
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

    // An empty reply ended by a connection reset, standing for a server that does not answer.
    const LoopbackServer::Reply down{"", LoopbackServer::Ending::Reset};
    struct Case {
        const char* what;
        std::vector<LoopbackServer::Reply> replies;
    };
    // Each case fails at a different point: no connection, audio received but info lost, both
    // received but the audio (4096 'z' bytes) does not decode, and the info bytes are damaged.
    const std::vector<Case> cases = {
        {"server down", {down}},
        {"info lost", {{LoopbackServer::Ok(mp3)}, down}},
        {"audio undecodable",
         {{LoopbackServer::Ok(Compressed(std::string(4096, 'z')))},
          {LoopbackServer::Ok(infoOf("B"))}}},
        {"info damaged",
         {{LoopbackServer::Ok(mp3)}, {LoopbackServer::Ok(Compressed(std::string(64, '\x7f')))}}},
    };
    // Set beforehand, so that a failed download is seen to leave them as they were.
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
        // The very same node: the tree was not rebuilt, not merely given the same content again.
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
    // The first answer takes or refuses saving as a local lesson; after a refusal, the second
    // confirms discarding the edits. An empty folder from the chooser keeps the lesson unsaved.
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
        // The chooser stands for the folder dialog: it counts its calls and gives the temp dir, or
        // an empty string for none chosen.
        lesson.SetLocalFolderChooser([&] {
            ++asked;
            return c.folderChosen ? dir.Path().string() : std::string();
        });
        fixture.server.Script({LoopbackServer::Ok(Compressed(mp3))});
        fixture.server.Script({LoopbackServer::Ok(Compressed(info))});
        lesson.DownloadLesson("7");
        // The title has a "/", which becomes "_" in the local file names checked below.
        lesson.SetLessonTitle(Local("第一课/对话"));
        // The download without rights leaves editing and saving in place refused, so the edit
        // below can only be kept locally.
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
        // The folder is asked for only when the first answer takes the local save.
        EXPECT_EQ(asked, c.answers.front() ? 1 : 0);
        // Nothing went to the server.
        EXPECT_EQ(fixture.server.Requests().size(), requests);

        // The file names come from the title, with the "/" turned to "_".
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
        // Now a local lesson, it saves to its own .info without a question.
        EXPECT_TRUE(lesson.SaveLesson());
        // The first save-as files exist, so the new one gets a " (2)" name.
        EXPECT_EQ(lesson.SaveAsLocalLesson(dir.Path().string()), dir.File("第一课_对话 (2).info"));
        rig.out.SetInput(nullptr);

        DocumentRig reopened;
        reopened.lesson->OpenLocalLesson(infoPath);
        EXPECT_TRUE(reopened.in.Opened());
        EXPECT_EQ(reopened.lesson->Paragraphs().Root()->ChildCount, 1);
        EXPECT_NE(reopened.Find("B"), nullptr);
        // The stored audio is the uncompressed served bytes, as its size matches the fixture's.
        EXPECT_EQ(std::filesystem::file_size(dir.File("第一课_对话.mp3")), mp3.size());
    }
}

} // namespace
} // namespace vorel::test
