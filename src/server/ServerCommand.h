#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vorel {

// The vorel-server command line: serve, the administration sub-commands and
// the release signing commands. Run returns the process exit code.
class ServerCommand {
public:
    static int Run(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                   std::ostream& err);
    static std::string Help();
    // "host:port" of the build's server root, for example "127.0.0.1:8080".
    static std::string DefaultListen();
};

} // namespace vorel
