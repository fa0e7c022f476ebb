/*
 * Checks CommandLine::Parse against a table of argument lists, comparing the chosen action, the
 * lesson file and the error text for each. It also checks that the help text names each option.
 * The name generator in INSTANTIATE_TEST_SUITE_P turns each LineCase into its own named test, so
 * case names must be unique and valid identifiers.
 */
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace vorel;
using Action = CommandLine::Action;

namespace {

struct LineCase {
    const char* name;
    std::vector<std::string_view> arguments;
    Action action;
    std::string lessonFile;
    std::string error;
};

class CommandLineCases : public testing::TestWithParam<LineCase> {};

} // namespace

TEST_P(CommandLineCases, Parse) {
    const LineCase& c = GetParam();
    const CommandLine line = CommandLine::Parse(c.arguments);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.lessonFile, c.lessonFile);
    EXPECT_EQ(line.error, c.error);
}

// A lesson file needs a final .mp3 or .info extension in any case, and a name after -- is a file
// even if it starts with a dash. Help wins over an unknown option but still records its error.
// With two files the first is kept and the action is Fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineCases,
    testing::Values(
        LineCase{"Nothing", {}, Action::Run, "", ""},
        LineCase{"Mp3", {"/home/u/课程/lesson.mp3"}, Action::Run, "/home/u/课程/lesson.mp3", ""},
        LineCase{"InfoAnyCase", {"a/Lesson.INFO"}, Action::Run, "a/Lesson.INFO", ""},
        LineCase{"DashFileAfterEndOfOptions", {"--", "-x.mp3"}, Action::Run, "-x.mp3", ""},
        LineCase{"Help", {"--help"}, Action::Help, "", ""},
        LineCase{"ShortHelp", {"-h"}, Action::Help, "", ""},
        LineCase{"Version", {"--version"}, Action::Version, "", ""},
        LineCase{"HelpWinsOverVersion", {"--version", "--help"}, Action::Help, "", ""},
        // Qt's own options are still in argv before the application takes them.
        LineCase{"HelpBesideQtOption",
                 {"-platform", "offscreen", "--help"},
                 Action::Help,
                 "",
                 "未知选项：-platform"},
        LineCase{"UnknownOption", {"--frobnicate"}, Action::Fail, "", "未知选项：--frobnicate"},
        LineCase{"TwoFiles", {"a.mp3", "b.mp3"}, Action::Fail, "a.mp3", "只能打开一个课程文件"},
        LineCase{"NotALessonFile",
                 {"notes.txt"},
                 Action::Fail,
                 "",
                 "不是课程文件（*.mp3 或 *.info）：notes.txt"},
        LineCase{"ExtensionOnlyInTheMiddle",
                 {"x.mp3.txt"},
                 Action::Fail,
                 "",
                 "不是课程文件（*.mp3 或 *.info）：x.mp3.txt"}),
    [](const testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

// Each fragment, including the usage line and the file pattern, must appear somewhere in the help
// text.
TEST(CommandLine, HelpNamesEveryOptionInChinese) {
    const std::string help = CommandLine::HelpText();
    for (const char* part : {"用法：VorelX", "--help", "--version", "课程文件", "*.info"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}
