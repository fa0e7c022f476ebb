#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vorel {

// VorelX's own command line: --help, --version, or one lesson file (MP3 or
// *.info) to open as a local lesson, as a file manager's "open with" passes it.
struct CommandLine {
    enum class Action { Run, Help, Version, Fail };

    Action action = Action::Run;
    std::string lessonFile; // Run: empty when none was given
    std::string error;      // Fail: what was wrong (UTF-8)

    // arguments without the program name. --help wins over --version, and
    // both over errors, so that they work beside options meant for Qt.
    static CommandLine Parse(std::span<const std::string_view> arguments);
    // The text of --help (UTF-8).
    static std::string HelpText();
};

} // namespace vorel
