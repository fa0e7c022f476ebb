// The Starter: no window, no arguments, no messages. It works on the program
// files beside its own file, wherever it was started from.
#include "foundation/ProgramFiles.h"
#include "starter/StarterClass.h"

#ifndef VOREL_STARTER_WAIT_TRIES
#define VOREL_STARTER_WAIT_TRIES 1001
#endif

int main() {
    vorel::StarterClass starter(vorel::ProgramFiles::ProgramDirectory());
    return starter.Run({VOREL_STARTER_WAIT_TRIES, std::chrono::milliseconds(50)});
}
