/*
 * Checks how lesson info files are saved, loaded, rejected when damaged and found next to their
 * audio, and which questions are asked about unsaved changes before exit. Every comparison works
 * on the bytes a tree writes through SaveToStream, so a saved file, a loaded tree and a target
 * left alone can all be compared byte for byte. Save tests write into a TempDir and then list the
 * folder, which shows that no extra file was left beside the lesson. Load tests first put one
 * paragraph in the target, so a failed load can be seen to leave it unchanged. The power-cut test
 * replays a save on simulated storage, once for a new file and once for a replaced one.
 */
#include "lesson/LessonFiles.h"

#include "foundation/Exception.h"
#include "foundation/MemoryStreamClass.h"
#include "foundation/TextCodec.h"
#include "foundation/LinkTreeClass.h"
#include "lesson/InfoListClass1.h"
#include "lesson/UnsavedChanges.h"
#include "support/PowerCutPlan.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"
#include "support/TreeChain.h"
#include "support/WholeFileSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vorel::test {
namespace {

// Writes the whole tree, from its root, into memory and returns those bytes as a string.
std::string Bytes(InfoListClass1& tree) {
    MemoryStreamClass stream;
    tree.SaveToStream(stream, tree.Root());
    return {stream.Memory(), static_cast<size_t>(stream.GetSize())};
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads up to end of file; a file that cannot be opened gives an empty string, not an error.
    return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // bytes are on disk before the next call.
    std::ofstream(path, std::ios::binary) << bytes;
}

mode_t CurrentUmask() {
    // umask can only be read by setting it, so the old mask is restored at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The names in the folder, in order.
std::vector<std::string> Entries(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so sorting lets the list be compared with a
    // literal.
    std::sort(names.begin(), names.end());
    return names;
}

void Lesson(InfoListClass1& tree) {
    // Section A gets one child and a non-ASCII translation, and B has empty text fields, so
    // nesting, text encoding and empty strings all pass through the file format.
    LinkNode* a = tree.AddParagraph(nullptr, "A", 0, 100, "foreign", Local("翻译"));
    tree.AddParagraph(a, "a1", 0, 50, "x", "y");
    tree.AddParagraph(nullptr, "B", 100, 200, "", "");
}

TEST(LessonFiles, SavesAndLoadsALocalLessonThroughItsOwnFile) {
    TempDir dir;
    InfoListClass1 tree;
    Lesson(tree);
    const std::string path = dir.File("lesson.info");
    // A file already exists here, so the save has to replace it rather than create it.
    Write(path, "old contents");
    LessonFiles::SaveInfoFile(tree, path);
    EXPECT_EQ(ReadAll(path), Bytes(tree));
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"lesson.info"}) << "a temporary file is left";

    InfoListClass1 loaded;
    // The target already holds a paragraph; the byte comparison below shows that loading replaces
    // the old tree instead of adding to it.
    loaded.AddParagraph(nullptr, "previous", 0, 1, "", "");
    LessonFiles::LoadInfoFile(path, loaded);
    EXPECT_EQ(Bytes(loaded), Bytes(tree));
}

TEST(LessonFiles, DamagedFilesRaiseAndLeaveTheLessonAlone) {
    InfoListClass1 source;
    Lesson(source);
    const std::string whole = Bytes(source);
    // Each entry breaks a different check: a cut inside an item, a missing end marker, bytes in
    // another format, extra bytes after a valid tree, and a string length prefix far larger than
    // the data that follows.
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"truncated in an item", whole.substr(0, 20)},
        {"truncated before the end marker", whole.substr(0, whole.size() - 1)},
        {"garbage", "not a lesson at all"},
        {"trailing bytes", whole + "xx"},
        {"huge string length", std::string("B\xff\xff\xff\x7f", 5) + "abc"},
    };
    for (const auto& [name, bytes] : damaged) {
        InfoListClass1 target;
        target.AddParagraph(nullptr, "kept", 0, 1, "", "");
        const std::string before = Bytes(target);
        MemoryStreamClass stream;
        stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        try {
            LessonFiles::LoadInfo(stream, target);
            ADD_FAILURE() << name << " loaded";
        } catch (const Exception& e) {
            // Every kind of damage must raise the same corruption message, never a crash or a
            // half-built tree.
            EXPECT_EQ(e.Message(), Local("复读信息文件已损坏")) << name;
        }
        // The target must match its own bytes from before the attempt, so a failed load must
        // neither clear it nor fill it partly.
        EXPECT_EQ(Bytes(target), before) << name;
    }

    InfoListClass1 empty;
    empty.AddParagraph(nullptr, "gone", 0, 1, "", "");
    MemoryStreamClass none;
    // An empty stream is not treated as damage: it loads as an empty lesson and removes the
    // paragraph that was there.
    LessonFiles::LoadInfo(none, empty);
    EXPECT_EQ(empty.Root()->FirstChild, nullptr);
}

// Whoever may write into the lesson's folder (a shared one, a download
// folder) can plant a link under the temporary name of former saves: the
// save must never write through it.
TEST(LessonFiles, SavingNeverWritesThroughALinkBesideTheFile) {
    TempDir dir;
    const std::string path = dir.File("lesson.info");
    Write(path, "old");
    Write(dir.File("victim"), "victim's bytes");
    // This link points at an existing file, which a save that followed links would overwrite; the
    // next one dangles, and a save that followed it would create the missing file.
    std::filesystem::create_symlink(dir.File("victim"), path + ".saving");
    std::filesystem::create_symlink(dir.File("absent"), path + ".saving.tmp");
    InfoListClass1 tree;
    Lesson(tree);
    LessonFiles::SaveInfoFile(tree, path);
    EXPECT_EQ(ReadAll(path), Bytes(tree));
    EXPECT_EQ(ReadAll(dir.File("victim")), "victim's bytes");
    // Both links remain and nothing else appears, so the save neither followed them nor left
    // anything of its own beside the file.
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"lesson.info", "lesson.info.saving",
                                                      "lesson.info.saving.tmp", "victim"}));
    // The saved file stays private to the learner, as before.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only the permission bits are compared: a file created with mode 0600 ends up with 0600 minus
    // the process umask.
    EXPECT_EQ(info.st_mode & 0777, 0600 & ~CurrentUmask());
}

// Files opened from disk may be anything; the lesson's views and walks take
// only as many levels as the server accepts for a lesson.
TEST(LessonFiles, TreesDeeperThanTheUploadLimitAreRefused) {
    InfoListClass1 one;
    one.AddParagraph(nullptr, "p", 0, 10, "", "");
    // The item comes from a one-paragraph tree, and TreeChain nests it depth times, so each chain
    // is exactly as deep as the case says.
    const std::string item = TreeItemOf(one);
    const std::string tooDeep = Local("复读信息层次太深，最多64层");
    struct Case {
        int depth;
        std::string message; // empty: loads
    };
    const std::vector<Case> cases = {
        {1, ""}, {LinkTreeClass::kMaxDepth, ""}, {LinkTreeClass::kMaxDepth + 1, tooDeep}, {100'000, tooDeep}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        const std::string bytes = TreeChain(item, c.depth);
        InfoListClass1 target;
        target.AddParagraph(nullptr, "kept", 0, 1, "", "");
        const std::string before = Bytes(target);
        MemoryStreamClass stream;
        stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        // The stream is rewound after writing so that the load reads from the first byte.
        stream.SetPosition(0);
        try {
            LessonFiles::LoadInfo(stream, target);
            EXPECT_EQ(c.message, "");
            // A load that succeeds must give back the input byte for byte.
            EXPECT_EQ(Bytes(target), bytes);
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(Bytes(target), before);
        }
    }
}

TEST(LessonFiles, ReadOnlyFolderKeepsTheOldFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    const std::string path = dir.File("lesson.info");
    Write(path, "old");
    ::chmod(dir.Path().c_str(), 0500);
    InfoListClass1 tree;
    Lesson(tree);
    // With the folder at 0500 no entry can be created in it, so the save must throw.
    EXPECT_THROW(LessonFiles::SaveInfoFile(tree, path), Exception);
    ::chmod(dir.Path().c_str(), 0700);
    // The folder's mode is restored first so TempDir can remove it; after that the old contents
    // must still be there.
    EXPECT_EQ(ReadAll(path), "old");
}

// A power cut at any moment of a save, with what was not flushed kept,
// dropped or torn: the file holds the old lesson (or is still missing) or the
// new one, and after a save that returned, the new one.
TEST(LessonFiles, PowerCutLeavesTheOldOrTheNewFile) {
    // The plan is read from the environment, so settings outside the test decide how the cut
    // points are swept.
    const PowerCutPlan plan = PowerCutPlan::FromEnvironment();
    const std::string path = "lessons/lesson.info";
    InfoListClass1 tree;
    Lesson(tree);
    const std::string saved = Bytes(tree);
    InfoListClass1 former;
    former.AddParagraph(nullptr, "former", 0, 10, "text", "");
    for (const std::optional<std::string>& old :
         {std::optional<std::string>{}, std::optional(Bytes(former))}) {
        PowerCutStorage before;
        if (old)
            before.Open(path, true)->WriteAt(0, old->data(), static_cast<int32_t>(old->size()));
        // Settle makes the starting state durable before the sweep begins, whether that state is
        // no file or the former lesson.
        before.Settle();
        // The sweep runs the save, cuts power at points along the way, restarts the storage and
        // reads the file back; each result must be the old bytes (or no file) or the saved bytes.
        // A false return ends the test early.
        if (!SweepWholeFile(
                plan, old ? "info_replace" : "info_new", before,
                [&](PowerCutStorage& files) { LessonFiles::SaveInfoFile(tree, path, files); },
                [&](PowerCutStorage& restarted) { return restarted.Contents(path); }, old, saved))
            return;
    }
}

TEST(LessonFiles, ResolvesTheCompanionFile) {
    TempDir dir;
    Write(dir.File("a.mp3"), "");
    Write(dir.File("a.info"), "");
    Write(dir.File("b.MP3"), "");
    Write(dir.File("c.info"), "");
    struct Case {
        std::string chosen, audio, info;
        bool infoExists;
    };
    // Choosing either file of a pair finds the other. An upper-case .MP3 still leads to a
    // lower-case .info, and InfoExists is false when that file is absent. An info file with no
    // audio beside it gives an empty audio path.
    const std::vector<Case> cases = {
        {"a.mp3", "a.mp3", "a.info", true},
        {"a.info", "a.mp3", "a.info", true},
        {"b.MP3", "b.MP3", "b.info", false},
        {"c.info", "", "c.info", true},
    };
    for (const auto& c : cases) {
        const LocalLessonPaths paths = LessonFiles::Resolve(dir.File(c.chosen));
        EXPECT_EQ(paths.Audio, c.audio.empty() ? "" : dir.File(c.audio)) << c.chosen;
        EXPECT_EQ(paths.Info, dir.File(c.info)) << c.chosen;
        EXPECT_EQ(paths.InfoExists, c.infoExists) << c.chosen;
    }
    // A chosen file that does not exist makes Resolve throw, and the check that follows shows that
    // resolving did not create it.
    EXPECT_THROW(LessonFiles::Resolve(dir.File("missing.mp3")), Exception);
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.mp3")));
}

TEST(UnsavedChanges, AsksToSaveThenWhetherToGoOnWithout) {
    // Without the right to save in place the first question offers a local
    // lesson instead; either way the second one never loops back.
    struct Case {
        bool maySave;
        std::deque<bool> answers;
        UnsavedChoice choice;
        size_t questions;
    };
    // Answers are used in order. The first decides Save, or SaveAsLocal when saving in place is
    // not allowed. After a no, the second answer gives Discard on yes and Keep on no. The question
    // count shows that no third box appears.
    const std::vector<Case> cases = {
        {true, {true}, UnsavedChoice::Save, 1},
        {true, {false, true}, UnsavedChoice::Discard, 2},
        {true, {false, false}, UnsavedChoice::Keep, 2},
        {false, {true}, UnsavedChoice::SaveAsLocal, 1},
        {false, {false, true}, UnsavedChoice::Discard, 2},
        {false, {false, false}, UnsavedChoice::Keep, 2},
    };
    for (const auto& c : cases) {
        // The recorder answers confirmation boxes from confirmAnswers and keeps every box it
        // shows, so both the texts and the count can be checked.
        RecordingMessageHelpers boxes;
        boxes.confirmAnswers = c.answers;
        EXPECT_EQ(UnsavedChanges::AskBeforeExit(c.maySave), c.choice);
        ASSERT_EQ(boxes.boxes.size(), c.questions);
        EXPECT_EQ(boxes.boxes[0].text,
                  c.maySave
                      ? Local("信息已修改，是否保存？")
                      : Local("信息已修改，但你没有修改这个课文的权限。是否另存为本地课程？"));
        if (c.questions > 1) {
            EXPECT_EQ(boxes.boxes[1].text, Local("未保存，是否仍退出？"));
        }
    }
}

} // namespace
} // namespace vorel::test
