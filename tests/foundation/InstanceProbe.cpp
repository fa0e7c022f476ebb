// Takes the single-instance semaphore in the directory given as argument,
// prints "first" or "second", and, when first, holds it until stdin closes.
#include "foundation/SingleInstance.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    vorel::SingleInstance instance(vorel::SingleInstance::kName, argv[1]);
    std::puts(instance.IsFirstInstance() ? "first" : "second");
    std::fflush(stdout);
    if (instance.IsFirstInstance()) {
        char byte;
        while (::read(0, &byte, 1) > 0) {
        }
    }
    return 0;
}
