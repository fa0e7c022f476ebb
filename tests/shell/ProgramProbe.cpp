#include "shell/qt/Program.h"
#include "shell/qt/QtMessageHelpers.h"
#include "shell/qt/VorelApplication.h"

// The program's own start, with the server address a test gives as the
// first argument, so that no test run reaches the build's default server.
int main(int argc, char** argv) {
    vorel::VorelApplication application(argc, argv);
    vorel::QtMessageHelpers helpers;
    vorel::MessageHelpers::Install(&helpers);
    vorel::Program::Places places;
    if (argc > 1)
        places.serverRoot = argv[1];
    return vorel::Program::Run(application, places);
}
