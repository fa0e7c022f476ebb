#include "shell/qt/Program.h"
#include "shell/qt/QtMessageHelpers.h"
#include "shell/qt/VorelApplication.h"

int main(int argc, char** argv) {
    vorel::VorelApplication application(argc, argv);
    vorel::QtMessageHelpers helpers;
    vorel::MessageHelpers::Install(&helpers);
    return vorel::Program::Run(application, {});
}
