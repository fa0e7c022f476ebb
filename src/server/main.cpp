/*
 * Hands the arguments after the program name, and the standard streams, to ServerCommand::Run.
 */
#include "server/ServerCommand.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return vorel::ServerCommand::Run(arguments, std::cin, std::cout, std::cerr);
}
