#pragma once

#include <filesystem>
#include <string>

namespace vorel {

class Credentials;
class ServerStore;

// The demonstration data set: a catalog with one category and three spoken
// lessons (speech synthesized with espeak-ng, encoded with lame, sentence
// bounds taken from the synthesized parts' lengths, Chinese translations),
// bulletins and forum topics, owned by a demo account with a random password.
class DemoData {
public:
    struct Result {
        std::string OwnerName; // UTF-8
        // Random; kept only in memory (tests log in with it), never shown.
        std::string OwnerPassword;
        int Lessons = 0;
    };

    // Adds the set to the store; workDirectory holds the intermediate sound
    // files. Raises when a tool is missing or fails.
    static Result Create(ServerStore& store, Credentials& credentials,
                         const std::filesystem::path& workDirectory);
    // Whether the store already holds a catalog (the demo is then not added).
    static bool HasCatalog(ServerStore& store);
};

} // namespace vorel
