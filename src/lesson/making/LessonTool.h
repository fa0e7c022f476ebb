#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace vorel {

// The vorel-lesson program: lessons from recordings and subtitle files in
// the shell. Exit codes: 0 done, 1 failed (the message says why; no output
// file was touched), 2 wrong use (the usage follows).
class LessonTool {
public:
    static constexpr int kDone = 0;
    static constexpr int kFailed = 1;
    static constexpr int kUsage = 2;

    // args without the program name. Messages are UTF-8.
    static int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err);
    static const char* Usage();
};

} // namespace vorel
