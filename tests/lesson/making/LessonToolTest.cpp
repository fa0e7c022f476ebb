// vorel-lesson run as a real process: arguments, exit codes, what it writes.
#include "LessonChecks.h"
#include "foundation/TextCodec.h"
#include "foundation/LinkTreeClass.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonFiles.h"
#include "support/TempDir.h"
#include "support/TreeChain.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

// The spawned tool gets the test's own environment.
extern char** environ;

namespace vorel::test {
namespace {

// Lesson positions count 10,000 units per millisecond.
constexpr int64_t kMs = 10'000;

// code stays -1 when the tool could not be started or did not exit normally, so no expected exit
// code matches then.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// Reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes the bytes exactly, replacing any earlier file.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each test gets a fresh temporary folder, where Run keeps the tool's output in files named stdout
// and stderr.
class LessonToolTest : public ::testing::Test {
protected:
    // Runs the tool at VOREL_LESSON_TOOL with args, waits for it, and returns its exit code and
    // output. argv points into args, which lives until the call returns.
    Outcome Run(std::vector<std::string> args) {
        args.insert(args.begin(), VOREL_LESSON_TOOL);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string outPath = dir_.File("stdout"), errPath = dir_.File("stderr");
        // Output files are opened with truncation, so each run's text replaces that of the run
        // before.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = 0;
        Outcome outcome;
        // argv[0] is used as a path, because posix_spawn does not search PATH.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            // A tool killed by a signal reports -1.
            outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // Read after the tool has exited, so the files hold all of its output.
        outcome.out = ReadAll(outPath);
        outcome.err = ReadAll(errPath);
        return outcome;
    }

    std::string File(const char* name) const { return dir_.File(name); }

    TempDir dir_;
};

// Each case misuses the command line. They cover missing or extra arguments, a missing value after
// -o, --min-pause values the tool refuses, an unknown option, conflicting formats and an option
// the command does not take.
TEST_F(LessonToolTest, WrongUseExitsWithTwoAndTheUsage) {
    // An existing lesson file, so the show and export cases fail on their arguments rather than on
    // a missing input.
    Write(File("l.info"), "");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"cut", "a.mp3"},
        {"split", LessonFixture("pauses44-mono.mp3")},
        {"split", LessonFixture("pauses44-mono.mp3"), "-o"},
        {"split", LessonFixture("pauses44-mono.mp3"), "--min-pause", "abc", "-o", File("x.info")},
        {"split", LessonFixture("pauses44-mono.mp3"), "--min-pause", "20", "-o", File("x.info")},
        {"split", LessonFixture("pauses44-mono.mp3"), "--frobnicate", "-o", File("x.info")},
        {"import", LessonFixture("pauses44-mono.mp3"), "-o", File("x.info")},
        {"export", File("l.info")},
        {"export", File("l.info"), "--srt", "--lrc"},
        {"show", File("l.info"), "--srt"},
        {"show"},
        {"align", LessonFixture("speech-no-pause.mp3"), "-o", File("x.info")},
        {"align", LessonFixture("speech-no-pause.mp3"), File("l.info"), "--min-pause", "5", "-o",
         File("x.info")},
        {"align", LessonFixture("speech-no-pause.mp3"), File("l.info"), "--srt", "-o",
         File("x.info")},
    };
    for (const auto& args : cases) {
        const Outcome outcome = Run(args);
        // Wrong use exits with 2; the failure test below expects 1 for errors during work.
        EXPECT_EQ(outcome.code, 2) << testing::PrintToString(args);
        EXPECT_NE(outcome.err.find("用法："), std::string::npos);
        // x.info is never created, because argument errors stop the tool before it writes
        // anything.
        EXPECT_FALSE(std::filesystem::exists(File("x.info")));
    }
    // --help is not an error: it exits 0 and prints the usage on stdout.
    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("vorel-lesson split"), std::string::npos);
}

TEST_F(LessonToolTest, SplitWritesALessonOfTheSentences) {
    const Outcome outcome =
        Run({"split", LessonFixture("pauses44-mono.mp3"), "-o", File("l.info")});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    InfoListClass1 lesson;
    LessonFiles::LoadInfoFile(File("l.info"), lesson);
    ExpectTiled(lesson.Root());
    const auto bounds = SentenceBounds(lesson);
    ASSERT_EQ(bounds.size(), 3u);
    // The cuts may fall anywhere within the pauses, 1500-2100 and 3600-4000 ms.
    EXPECT_GE(bounds[0].second, 1500 * kMs);
    EXPECT_LE(bounds[0].second, 2100 * kMs);
    EXPECT_GE(bounds[1].second, 3600 * kMs);
    EXPECT_LE(bounds[1].second, 4000 * kMs);
    // The section takes the recording's file name without its extension.
    EXPECT_EQ(InfoListClass1::Record(lesson.Root()->FirstChild)->Description, "pauses44-mono");

    // Pauses of 600 and 400 ms: a 500 ms minimum keeps only the first.
    ASSERT_EQ(Run({"split", LessonFixture("pauses44-mono.mp3"), "--min-pause", "500", "-o",
                   File("m.info")})
                  .code,
              0);
    InfoListClass1 fewer;
    LessonFiles::LoadInfoFile(File("m.info"), fewer);
    EXPECT_EQ(SentenceBounds(fewer).size(), 2u);
}

TEST_F(LessonToolTest, ImportShowAndExport) {
    // An SRT with a UTF-8 mark and CRLF line ends. Its third cue starts at 9 s, after the 5.2 s
    // recording ends.
    Write(File("s.srt"), "\xEF\xBB\xBF"
                         "1\r\n00:00:00,500 --> 00:00:01,600\r\nHello.\r\n你好。\r\n\r\n"
                         "2\r\n00:00:02,100 --> 00:00:03,700\r\nFine.\r\n\r\n"
                         "3\r\n00:00:09,000 --> 00:00:10,000\r\nGone\r\n");
    const Outcome imported =
        Run({"import", LessonFixture("pauses44-mono.mp3"), File("s.srt"), "-o", File("l.info")});
    ASSERT_EQ(imported.code, 0) << imported.err;
    // The import succeeds but warns on stderr about the one cue starting after the recording.
    EXPECT_NE(imported.err.find("1 条字幕在录音结束之后开始"), std::string::npos);

    const Outcome shown = Run({"show", File("l.info")});
    EXPECT_EQ(shown.code, 0);
    // Sentence 1 ends at 2.100, where sentence 2 starts, not at its cue's 1.600 end. The section
    // spans from the first start to the last end. Foreign text and translation are separated by "
    // | ", even when the translation is empty.
    EXPECT_EQ(shown.out, "pauses44-mono  00:00:00.500 - 00:00:03.700\n"
                         "  1  00:00:00.500 - 00:00:02.100  Hello. | 你好。\n"
                         "  2  00:00:02.100 - 00:00:03.700  Fine. | \n");

    const Outcome lrc = Run({"export", File("l.info"), "--lrc"});
    EXPECT_EQ(lrc.code, 0);
    // Each text line gets its own line stamped with the sentence start, and a bare final stamp
    // marks the end of the last sentence at 3.70 s.
    EXPECT_EQ(lrc.out, "[00:00.50]Hello.\n[00:00.50]你好。\n[00:02.10]Fine.\n[00:03.70]\n");
    ASSERT_EQ(Run({"export", File("l.info"), "--vtt", "-o", File("l.vtt")}).code, 0);
    EXPECT_EQ(ReadAll(File("l.vtt")).substr(0, 8), "WEBVTT\n\n");
    // The exported file imports back to the same lesson.
    ASSERT_EQ(Run({"export", "--srt", File("l.info"), "-o", File("back.srt")}).code, 0);
    ASSERT_EQ(Run({"import", LessonFixture("pauses44-mono.mp3"), File("back.srt"), "-o",
                   File("back.info")})
                  .code,
              0);
    // Exporting to SRT and importing back gives a byte-identical info file.
    EXPECT_EQ(ReadAll(File("back.info")), ReadAll(File("l.info")));
}

TEST_F(LessonToolTest, AlignPairsATranscriptWithTheSpeech) {
    // Sentences 3 and 4 of the recording touch without a pause; a teacher's
    // numbering and translations, saved in GB18030.
    Write(File("t.txt"), Local("1. Good morning, everyone.\n大家早上好。\n"
                               "2. Today we are going to talk about the weather in spring.\n"
                               "3. It rains a lot.\n"
                               "4. Many people carry an umbrella when they leave home in the "
                               "morning, just in case.\n"
                               "5. Do you like the rain?\n你喜欢下雨吗？\n"));
    // The true bounds in ms, read from the .bounds file beside the recording.
    const auto truth = SpokenBounds(LessonFixture("speech-no-pause.mp3"));
    ASSERT_EQ(truth.size(), 5u);
    // A longer minimum pause passes over most pauses: fewer pieces, the same
    // sentences.
    for (const auto& [minPause, pieces] :
         std::vector<std::pair<std::string, std::string>>{{"300", "4"}, {"600", "2"}}) {
        SCOPED_TRACE(minPause);
        const Outcome outcome = Run({"align", LessonFixture("speech-no-pause.mp3"), File("t.txt"),
                                     "--min-pause", minPause, "-o", File("l.info")});
        ASSERT_EQ(outcome.code, 0) << outcome.err;
        EXPECT_NE(outcome.out.find("已对齐 5 句（录音中有 " + pieces + " 段语音，按长度对齐）"),
                  std::string::npos)
            << outcome.out;
        InfoListClass1 lesson;
        LessonFiles::LoadInfoFile(File("l.info"), lesson);
        ExpectTiled(lesson.Root());
        const auto sentences = Sentences(lesson);
        ASSERT_EQ(sentences.size(), 5u);
        EXPECT_EQ(sentences[0]->ForeignText, "Good morning, everyone.");
        EXPECT_EQ(sentences[0]->Translation, Local("大家早上好。"));
        EXPECT_EQ(sentences[2]->ForeignText, "It rains a lot.");
        // The sentence with no translation line beneath it gets an empty translation.
        EXPECT_EQ(sentences[2]->Translation, "");
        EXPECT_EQ(sentences[4]->Translation, Local("你喜欢下雨吗？"));
        // Each cut between sentences i and i+1 must lie between the true end of i and the true
        // start of i+1, with 120 ms of slack on either side.
        for (size_t i = 0; i + 1 < sentences.size(); ++i) {
            // Converted to ms as a double so fractions of a millisecond are kept.
            const double at = static_cast<double>(sentences[i]->EndPos) / kMs;
            EXPECT_GE(at, truth[i].second - 120) << i;
            EXPECT_LE(at, truth[i + 1].first + 120) << i;
        }
    }
}

TEST_F(LessonToolTest, FailuresLeaveTheOutputAlone) {
    // out.info holds "old" before every case and must still hold it afterwards.
    Write(File("out.info"), "old");
    Write(File("bad.srt"),
          "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 00:00:04,000\nB\n");
    Write(File("later.srt"), "1\n00:01:00,000 --> 00:01:02,000\nA\n");
    Write(File("broken.info"), "B\x01");
    // Only line ends and spaces, so there is no sentence to align.
    Write(File("blank.txt"), "\r\n  \r\n");
    Write(File("t.txt"), "Hello.\n");
    struct FailCase {
        std::vector<std::string> args;
        const char* message;
    };
    // Besides missing files and an unwritable folder, wrong kinds of input are passed: a shell
    // script as a recording, a header file as subtitles and the recording itself as text.
    const std::vector<FailCase> cases = {
        {{"import", LessonFixture("pauses44-mono.mp3"), File("bad.srt"), "-o", File("out.info")},
         "字幕文件第6行：缺少时间箭头“-->”"},
        {{"import", LessonFixture("pauses44-mono.mp3"), File("later.srt"), "-o", File("out.info")},
         "字幕中没有录音范围内的句子"},
        {{"import", LessonFixture("make-fixtures.sh"), LessonFixture("../LessonChecks.h"), "-o",
          File("out.info")},
         "字幕文件第1行"},
        {{"split", LessonFixture("make-fixtures.sh"), "-o", File("out.info")}, "无法解码录音"},
        {{"split", File("missing.mp3"), "-o", File("out.info")}, "访问文件出错"},
        {{"export", File("broken.info"), "--srt", "-o", File("out.info")}, "复读信息文件已损坏"},
        {{"split", LessonFixture("pauses44-mono.mp3"), "-o", File("nodir/out.info")},
         "访问文件出错"},
        {{"align", LessonFixture("pauses44-mono.mp3"), File("blank.txt"), "-o", File("out.info")},
         "文本中没有句子"},
        {{"align", LessonFixture("pauses44-mono.mp3"), LessonFixture("pauses44-mono.mp3"), "-o",
          File("out.info")},
         "无法识别文本的编码"},
        {{"align", LessonFixture("make-fixtures.sh"), File("t.txt"), "-o", File("out.info")},
         "无法解码录音"},
        {{"align", LessonFixture("pauses44-mono.mp3"), File("none.txt"), "-o", File("out.info")},
         "访问文件出错"},
    };
    for (const FailCase& c : cases) {
        const Outcome outcome = Run(c.args);
        // Failures exit with 1, and each must name its cause on stderr.
        EXPECT_EQ(outcome.code, 1) << testing::PrintToString(c.args);
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(ReadAll(File("out.info")), "old");
    }
    std::vector<std::string> left;
    // After all the failing runs, the folder holds only the inputs, out.info and the captured
    // output, so no partly written file was left behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"bad.srt", "blank.txt", "broken.info", "later.srt",
                                              "out.info", "stderr", "stdout", "t.txt"}));
}

// Files from anywhere: a chain far deeper than any lesson is refused with a
// word instead of crashing the tool, and the deepest lesson allowed shows
// one level per line, two spaces deeper each.
TEST_F(LessonToolTest, DeepLessonsAreRefusedOrShownLevelByLevel) {
    InfoListClass1 one;
    one.AddParagraph(nullptr, "p", 0, 10 * kMs, "x", "y");
    const std::string item = TreeItemOf(one);
    // deep.info is written as a chain 300,000 levels deep.
    Write(File("deep.info"), TreeChain(item, 300'000));
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"show", File("deep.info")}, {"export", File("deep.info"), "--srt"}}) {
        const Outcome outcome = Run(args);
        EXPECT_EQ(outcome.code, 1) << args[0];
        // Refused with a message naming the 64-level limit, with nothing printed to stdout.
        EXPECT_NE(outcome.err.find("复读信息层次太深，最多64层"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }

    // A chain exactly kMaxDepth levels deep must be accepted.
    Write(File("limit.info"), TreeChain(item, LinkTreeClass::kMaxDepth));
    const Outcome shown = Run({"show", File("limit.info")});
    ASSERT_EQ(shown.code, 0) << shown.err;
    std::istringstream lines(shown.out);
    int level = 0;
    // Line n is indented 2n spaces, and every level shows the same paragraph, 0-10 ms, with "x |
    // y".
    for (std::string line; std::getline(lines, line); ++level)
        EXPECT_EQ(line, std::string(static_cast<size_t>(level) * 2, ' ') +
                            "p  00:00:00.000 - 00:00:00.010  x | y");
    EXPECT_EQ(level, LinkTreeClass::kMaxDepth);
    const Outcome exported = Run({"export", File("limit.info"), "--srt"});
    EXPECT_EQ(exported.code, 0);
    // Only the deepest paragraph has no children, so the export writes a single cue with both text
    // lines.
    EXPECT_EQ(exported.out, "1\n00:00:00,000 --> 00:00:00,010\nx\ny\n\n");
}

// Whoever may write into the output's folder can plant a link under the
// temporary name of former runs: the tool must never write through it.
TEST_F(LessonToolTest, OutputNeverGoesThroughALinkBesideIt) {
    InfoListClass1 lesson;
    lesson.AddParagraph(nullptr, "p", 0, 10 * kMs, "x", "");
    LessonFiles::SaveInfoFile(lesson, File("l.info"));
    Write(File("victim"), "victim's bytes");
    // A link under the name out.srt.writing points at another file.
    std::filesystem::create_symlink(File("victim"), File("out.srt.writing"));
    ASSERT_EQ(Run({"export", File("l.info"), "--srt", "-o", File("out.srt")}).code, 0);
    EXPECT_EQ(ReadAll(File("out.srt")), "1\n00:00:00,000 --> 00:00:00,010\nx\n\n");
    // The other file is unchanged and the link is still there, so the tool wrote its output
    // without following or replacing the link.
    EXPECT_EQ(ReadAll(File("victim")), "victim's bytes");
    EXPECT_TRUE(std::filesystem::is_symlink(File("out.srt.writing")));
    // Readable by others as far as the umask allows, as before.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(File("out.srt").c_str(), &info), 0);
    // For example, a umask of 022 gives 0644 and a umask of 077 gives 0600.
    EXPECT_EQ(info.st_mode & 0777, 0644 & ~mask);
}

} // namespace
} // namespace vorel::test
