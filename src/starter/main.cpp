// The Starter: no window, no arguments, no messages. It works in its
// current directory, which VorelX set to the program's directory.
#include "starter/StarterClass.h"

#ifndef VOREL_STARTER_WAIT_TRIES
#define VOREL_STARTER_WAIT_TRIES 1001
#endif

int main() {
    vorel::StarterClass starter(".");
    return starter.Run({VOREL_STARTER_WAIT_TRIES, std::chrono::milliseconds(50)});
}
