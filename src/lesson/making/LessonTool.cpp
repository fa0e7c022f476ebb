/*
 * Implements the vorel-lesson command line. Run answers --help, Parse gathers one command with its
 * options and positional arguments, and Dispatch calls that command's function, which checks its
 * argument count first. split, import and align build a paragraph tree with CueLesson from pauses,
 * subtitles or an aligned transcript, then save it. export writes subtitles, and show prints the
 * tree. A UsageError exits with kUsage plus the usage text; other exceptions exit with kFailed.
 */
#include "lesson/making/LessonTool.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "lesson/InfoListClass1.h"
#include "lesson/LessonFiles.h"
#include "lesson/making/CueLesson.h"
#include "lesson/making/ImportedText.h"
#include "lesson/making/OutputFile.h"
#include "lesson/making/RecordingProfile.h"
#include "lesson/making/SentenceSplitter.h"
#include "lesson/making/SubtitleReader.h"
#include "lesson/making/SubtitleWriter.h"
#include "lesson/making/TranscriptAligner.h"
#include "lesson/making/TranscriptText.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace vorel {

namespace {

// Inclusive bounds in milliseconds for --min-pause.
constexpr int64_t kMinPauseRangeMs[2] = {50, 10'000};

// Marks mistakes in the command line, so Run can tell them apart from failures during the work.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Command is the first argument. Output stays empty without -o, and each optional is set only by
// its own option.
struct Arguments {
    std::string Command;
    std::vector<std::string> Positional;
    std::string Output;
    std::optional<int64_t> MinPauseMs;
    std::optional<SubtitleFormat> Format;
};

// stoll must consume the whole text. A parse failure or trailing characters such as "300ms" leave
// used short and raise a usage error, as does any value outside 50..10,000.
int64_t MinPause(const std::string& text) {
    size_t used = 0;
    int64_t value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || value < kMinPauseRangeMs[0] || value > kMinPauseRangeMs[1])
        throw UsageError("--min-pause 需要 50 到 10000 之间的毫秒数：" + text);
    return value;
}

// Any other text gives nullopt, so it is treated as an unknown option or a positional argument.
std::optional<SubtitleFormat> FormatOption(const std::string& option) {
    if (option == "--srt")
        return SubtitleFormat::Srt;
    if (option == "--vtt")
        return SubtitleFormat::WebVtt;
    if (option == "--lrc")
        return SubtitleFormat::Lrc;
    return std::nullopt;
}

// Options are recognised only for their commands: --min-pause for split and align, a format for
// export. Elsewhere they hit the unknown-option error, while a lone "-" counts as positional.
Arguments Parse(std::span<const std::string> args) {
    Arguments parsed;
    // Safe only because Run has already rejected empty args.
    parsed.Command = args.front();
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as the option's value and skips past it; an option with nothing
        // after it is a usage error.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError(arg + " 后缺少参数");
            return args[++i];
        };
        if (arg == "-o") {
            // A later -o replaces an earlier one.
            parsed.Output = value();
        } else if (arg == "--min-pause" &&
                   (parsed.Command == "split" || parsed.Command == "align")) {
            parsed.MinPauseMs = MinPause(value());
        } else if (const auto format = FormatOption(arg); format && parsed.Command == "export") {
            // A second format option, even the same one again, is refused.
            if (parsed.Format)
                throw UsageError("只能选一种字幕格式");
            parsed.Format = format;
        } else if (arg.size() > 1 && arg.front() == '-') {
            throw UsageError("未知选项：" + arg);
        } else {
            parsed.Positional.push_back(arg);
        }
    }
    return parsed;
}

// positional is the exact count required, neither more nor fewer.
void Expect(const Arguments& args, size_t positional, bool needsOutput) {
    if (args.Positional.size() != positional)
        throw UsageError(args.Command + " 的参数个数不对");
    if (needsOutput && args.Output.empty())
        throw UsageError(args.Command + " 需要 -o 输出文件");
}

// The section title is the audio file's name without folder or extension, converted to local text.
std::string Title(const std::string& audioPath) {
    return TextCodec::FromUtf8(std::filesystem::path(audioPath).stem().string());
}

// tooLarge: the message for a file no subtitle or transcript is this big.
std::string ReadText(const std::string& path, std::string_view tooLarge) {
    std::error_code error;
    // Passing error keeps the filesystem calls from throwing; a missing path or a directory gives
    // the access error.
    if (!std::filesystem::is_regular_file(path, error))
        throw Exception(Local("访问文件出错:") + path);
    // Checked before reading: anything this large is no subtitle file.
    if (std::filesystem::file_size(path, error) > ImportedText::kMaxBytes)
        throw Exception(Local(tooLarge) + path);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read that stops before end of file is an access error, while stopping at EOF is the normal
    // end.
    if (!in && !in.eof())
        throw Exception(Local("访问文件出错:") + path);
    return bytes;
}

// Decodes the recording, makes an empty cue of each speech span and builds the lesson. Finding no
// speech is an error rather than an empty lesson.
int Split(const Arguments& args, std::ostream& out) {
    Expect(args, 1, true);
    SplitOptions options;
    if (args.MinPauseMs)
        options.MinPauseMs = *args.MinPauseMs;
    const RecordingProfile::Result recording = RecordingProfile::DecodeFile(args.Positional[0]);
    std::vector<SubtitleCue> cues;
    for (const SentenceSpan& span : SentenceSplitter::Split(recording.Profile, options))
        cues.push_back({span.Start, span.End, "", "", 0});
    if (cues.empty())
        throw Exception(Local("录音中没有找到语音"));
    InfoListClass1 lesson;
    const CueLessonReport report =
        CueLesson::Build(cues, recording.Duration, Title(args.Positional[0]), lesson);
    LessonFiles::SaveInfoFile(lesson, args.Output);
    out << "已分成 " << report.Sentences << " 句：" << args.Output << '\n';
    return LessonTool::kDone;
}

// Writes a note only for a non-zero count.
void Note(std::ostream& err, int count, const char* what) {
    if (count > 0)
        err << "注意：" << count << " 条字幕" << what << '\n';
}

int Import(const Arguments& args, std::ostream& out, std::ostream& err) {
    Expect(args, 2, true);
    const std::vector<SubtitleCue> cues =
        SubtitleReader::ReadFile(ReadText(args.Positional[1], "字幕文件太大:"));
    // Only the recording's length is needed here; Build drops cues that start past it.
    const int64_t duration = RecordingProfile::DurationOfFile(args.Positional[0]);
    InfoListClass1 lesson;
    const CueLessonReport report =
        CueLesson::Build(cues, duration, Title(args.Positional[0]), lesson);
    LessonFiles::SaveInfoFile(lesson, args.Output);
    Note(err, report.DroppedPastEnd, "在录音结束之后开始，已略去");
    Note(err, report.ClippedAtEnd, "超出录音结尾，已截到结尾");
    Note(err, report.Overlaps, "与下一条重叠，已在下一条开始处截断");
    Note(err, report.Merged, "与上一条同时开始，已并入上一条");
    out << "已导入 " << report.Sentences << " 句：" << args.Output << '\n';
    return LessonTool::kDone;
}

int Align(const Arguments& args, std::ostream& out) {
    Expect(args, 2, true);
    const std::vector<TranscriptSentence> sentences =
        TranscriptText::ReadFile(ReadText(args.Positional[1], "文本文件太大:"));
    AlignOptions options;
    if (args.MinPauseMs)
        options.MinPauseMs = *args.MinPauseMs;
    const RecordingProfile::Result recording = RecordingProfile::DecodeFile(args.Positional[0]);
    // The transcript is aligned over the whole recording, from 0 to the profile's duration.
    const AlignResult aligned = TranscriptAligner::Align(
        recording.Profile, 0, recording.Profile.Duration(), sentences, options);
    InfoListClass1 lesson;
    const CueLessonReport report =
        CueLesson::Build(aligned.Cues, recording.Duration, Title(args.Positional[0]), lesson);
    LessonFiles::SaveInfoFile(lesson, args.Output);
    // The aligner's piece count and whether it matched in order are reported along with the
    // sentence count.
    out << "已对齐 " << report.Sentences << " 句（录音中有 " << aligned.Pieces << " 段语音"
        << (aligned.InOrder ? "，按顺序对应" : "，按长度对齐") << "）：" << args.Output << '\n';
    return LessonTool::kDone;
}

int Export(const Arguments& args, std::ostream& out) {
    Expect(args, 1, false);
    // The format is chosen by option, so its presence is checked here rather than in Expect.
    if (!args.Format)
        throw UsageError("export 需要 --srt、--vtt 或 --lrc");
    InfoListClass1 lesson;
    LessonFiles::LoadInfoFile(args.Positional[0], lesson);
    const std::string text = SubtitleWriter::Write(lesson, *args.Format);
    // Without -o the subtitles go to the out stream.
    if (args.Output.empty())
        out << text;
    else
        OutputFile::Write(args.Output, text);
    return LessonTool::kDone;
}

// One line per paragraph: the description, then start and end as WebVTT clocks, then both texts
// when either is non-empty.
void ShowLine(const InfoRec1& record, const std::string& indent, std::ostream& out) {
    out << indent << TextCodec::ToUtf8(record.Description) << "  "
        << SubtitleWriter::Clock(record.StartPos, SubtitleFormat::WebVtt) << " - "
        << SubtitleWriter::Clock(record.EndPos, SubtitleFormat::WebVtt);
    if (!record.ForeignText.empty() || !record.Translation.empty())
        out << "  " << TextCodec::ToUtf8(record.ForeignText) << " | "
            << TextCodec::ToUtf8(record.Translation);
    out << '\n';
}

// Every paragraph in order, two spaces deeper per level, walked without
// recursion.
void ShowTree(const LinkNode* root, std::ostream& out) {
    std::string indent;
    // Depth-first order: step into children, adding indent; with no child, climb until a node has
    // a next sibling, removing indent per level climbed.
    for (const LinkNode* node = root->FirstChild; node;) {
        if (const InfoRec1* record = InfoListClass1::Record(node))
            ShowLine(*record, indent, out);
        if (node->FirstChild) {
            indent += "  ";
            node = node->FirstChild;
            continue;
        }
        // Climbing stops at root, so root's own siblings are never visited.
        while (!node->Next) {
            node = node->Parent;
            if (node == root)
                return;
            indent.resize(indent.size() - 2);
        }
        node = node->Next;
    }
}

int Show(const Arguments& args, std::ostream& out) {
    Expect(args, 1, false);
    // show only prints, so giving -o is a usage error.
    if (!args.Output.empty())
        throw UsageError("show 不写文件");
    InfoListClass1 lesson;
    LessonFiles::LoadInfoFile(args.Positional[0], lesson);
    ShowTree(lesson.Root(), out);
    return LessonTool::kDone;
}

// Any command not listed here is a usage error.
int Dispatch(const Arguments& args, std::ostream& out, std::ostream& err) {
    if (args.Command == "split")
        return Split(args, out);
    if (args.Command == "import")
        return Import(args, out, err);
    if (args.Command == "align")
        return Align(args, out);
    if (args.Command == "export")
        return Export(args, out);
    if (args.Command == "show")
        return Show(args, out);
    throw UsageError("未知命令：" + args.Command);
}

} // namespace

const char* LessonTool::Usage() {
    return "用法：\n"
           "  vorel-lesson split 录音.mp3 [--min-pause 毫秒] -o 课文.info\n"
           "      按停顿自动分句（默认最短停顿 300 毫秒）\n"
           "  vorel-lesson import 录音.mp3 字幕.srt|.vtt|.lrc -o 课文.info\n"
           "      按字幕分句，字幕的外文和中文分别填入原文和译文\n"
           "  vorel-lesson align 录音.mp3 课文.txt [--min-pause 毫秒] -o 课文.info\n"
           "      把文本的句子对到录音的语音上；外文行后紧跟的中文行作为译文\n"
           "  vorel-lesson export 课文.info --srt|--vtt|--lrc [-o 字幕文件]\n"
           "      导出为 UTF-8 字幕（不给 -o 时写到标准输出）\n"
           "  vorel-lesson show 课文.info\n"
           "      显示段落树和时间\n"
           "  vorel-lesson --help\n"
           "退出码：0 成功，1 失败，2 用法错误。输出文件要么完整写成，要么不动。\n";
}

int LessonTool::Run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    // Help is answered only as the first argument and before parsing; anywhere else --help is an
    // unknown option.
    if (!args.empty() && (args.front() == "--help" || args.front() == "-h")) {
        out << Usage();
        return kDone;
    }
    try {
        if (args.empty())
            throw UsageError("缺少命令");
        return Dispatch(Parse(args), out, err);
    } catch (const UsageError& error) {
        err << "vorel-lesson: " << error.what() << '\n' << Usage();
        return kUsage;
    } catch (const Exception& error) {
        err << "vorel-lesson: " << TextCodec::ToUtf8(error.Message()) << '\n';
        return kFailed;
    } catch (const std::exception& error) {
        err << "vorel-lesson: " << error.what() << '\n';
        return kFailed;
    }
}

} // namespace vorel
