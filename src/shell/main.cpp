/*
 * Creates the application, installs the Qt message helpers for the whole run and hands control to
 * Program::Run.
 */
#include "shell/Program.h"
#include "shell/QtMessageHelpers.h"
#include "shell/VorelApplication.h"

int main(int argc, char** argv) {
    vorel::VorelApplication application(argc, argv);
    vorel::QtMessageHelpers helpers;
    vorel::MessageHelpers::Install(&helpers);
    return vorel::Program::Run(application, {});
}
