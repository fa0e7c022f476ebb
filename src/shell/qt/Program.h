#pragma once

#include <string>

namespace vorel {

class VorelApplication;

// The program's entry sequence, from the program-wide objects to the end of
// the message loop and the orderly teardown.
class Program {
public:
    struct Places {
        std::string programDirectory; // empty: the running program's directory
        std::string lockDirectory;    // empty: the user's runtime directory
        std::string serverRoot = {};  // empty: the build's server address
        std::string lessonFile = {};  // opened as a local lesson before the start-up
    };

    static constexpr const char* kTitle = "Vorel";
    // The desktop entry's name without ".desktop": desktops match windows to it.
    static constexpr const char* kDesktopId = "org.vorel.VorelX";

    // Runs the program on an existing application object; returns the exit
    // code.
    static int Run(VorelApplication& application, const Places& places);
};

} // namespace vorel
