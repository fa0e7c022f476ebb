/*
 * Turns VorelX's arguments into an action, an optional lesson file and the first error met, and
 * holds the text of --help. Parse walks the arguments once. It notes the help and version flags
 * and keeps only the first error. It settles the action after the loop, so help and version win
 * whatever their order. A lesson file is recognised by its extension alone, matched without regard
 * to case.
 */
#include "shell/CommandLine.h"

#include <algorithm>
#include <cctype>

namespace vorel {

namespace {

// suffix must already be lower case, since only the text's characters are lowered: "a.MP3" matches
// ".mp3", but a suffix ".MP3" would match nothing.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

bool IsLessonFile(std::string_view path) {
    return EndsWithNoCase(path, ".mp3") || EndsWithNoCase(path, ".info");
}

} // namespace

CommandLine CommandLine::Parse(std::span<const std::string_view> arguments) {
    CommandLine line;
    bool help = false, version = false, optionsEnded = false;
    for (const std::string_view argument : arguments) {
        // After "--" every argument, even "--help", is taken as a file name.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            help = true;
        } else if (!optionsEnded && argument == "--version") {
            version = true;
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            // Only the first error is kept; later ones are dropped.
            if (line.error.empty())
                line.error = "未知选项：" + std::string(argument);
        } else if (!line.lessonFile.empty()) {
            if (line.error.empty())
                line.error = "只能打开一个课程文件";
        } else if (!IsLessonFile(argument)) {
            if (line.error.empty())
                line.error = "不是课程文件（*.mp3 或 *.info）：" + std::string(argument);
        } else {
            line.lessonFile = argument;
        }
    }
    // Decided after the loop, so "x.txt --help" still gives Help, with error filled but unused.
    if (help)
        line.action = Action::Help;
    else if (version)
        line.action = Action::Version;
    else if (!line.error.empty())
        line.action = Action::Fail;
    return line;
}

std::string CommandLine::HelpText() {
    return "用法：VorelX [选项] [课程文件]\n"
           "\n"
           "外语听力复读训练程序。\n"
           "\n"
           "课程文件：MP3 录音或 *.info 复读信息文件，作为本地课程打开\n"
           "（MP3 旁边同名的 *.info 一起打开）。\n"
           "\n"
           "选项：\n"
           "  -h, --help     显示本帮助并退出\n"
           "  --version      显示版本并退出\n";
}

} // namespace vorel
