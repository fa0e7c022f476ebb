/*
 * Runs LessonTool on the arguments after the program name. If writing to standard output failed,
 * the exit code is kFailed.
 */
#include "lesson/making/LessonTool.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int code = vorel::LessonTool::Run(args, std::cout, std::cerr);
    std::cout.flush();
    return std::cout ? code : vorel::LessonTool::kFailed;
}
