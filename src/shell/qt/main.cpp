/*
 * Entry point. It answers --help and --version from a first parse, before any Qt object exists.
 * Once the application is built and Qt has removed its own options, it parses the command line
 * again. A bad command line is rejected with exit code 2. Otherwise it installs the Qt message
 * helpers and hands the lesson file to Program::Run, whose result becomes the exit code.
 */
#include "shell/CommandLine.h"
#include "shell/qt/Program.h"
#include "shell/qt/QtMessageHelpers.h"
#include "shell/qt/VorelApplication.h"
#include "update/ClientUpdate.h"

#include <algorithm>
#include <iostream>
#include <string_view>
#include <vector>

namespace {

vorel::CommandLine ParseCommandLine(int argc, char** argv) {
    // Skips the program name; when argc is 0 the range is empty instead of starting past argv.
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    return vorel::CommandLine::Parse(arguments);
}

} // namespace

int main(int argc, char** argv) {
    // --help and --version answer without a display.
    const vorel::CommandLine early = ParseCommandLine(argc, argv);
    if (early.action == vorel::CommandLine::Action::Help) {
        std::cout << vorel::CommandLine::HelpText();
        return 0;
    }
    if (early.action == vorel::CommandLine::Action::Version) {
        std::cout << "VorelX " << vorel::ClientUpdate::kVersionText << '\n';
        return 0;
    }
    vorel::VorelApplication application(argc, argv);
    // Qt has taken its own options out of argv by now.
    const vorel::CommandLine line = ParseCommandLine(argc, argv);
    if (line.action == vorel::CommandLine::Action::Fail) {
        std::cerr << "VorelX: " << line.error << "\n用 VorelX --help 查看用法。\n";
        return 2;
    }
    vorel::QtMessageHelpers helpers;
    vorel::MessageHelpers::Install(&helpers);
    vorel::Program::Places places;
    places.lessonFile = line.lessonFile;
    return vorel::Program::Run(application, places);
}
