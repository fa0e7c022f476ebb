#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace vorel {

class SingleInstance;

// Finishes an update: waits until VorelX has ended, puts the downloaded
// program in place of the old one and starts it. It always starts a
// program: with no new file, or when the new file cannot be put in place,
// the old program stays and starts.
class StarterClass {
public:
    struct Wait {
        int tries = 1001;
        std::chrono::milliseconds interval{50};
    };
    enum class Outcome {
        Swapped,        // the new program replaced the old one
        NoNewProgram,   // nothing to install
        KeptOldProgram, // no backup could be made, or the new one not put in place
    };

    // directory: where the program files are; lockDirectory: where the
    // single-instance lock lives (empty: the user's runtime directory).
    StarterClass(std::filesystem::path directory, std::string lockDirectory = {});

    // Waits until VorelX lets go of the single-instance lock and takes it;
    // null when it stayed held through all tries.
    std::unique_ptr<SingleInstance> WaitForProgramEnd(const Wait& wait);
    Outcome SwapProgramFiles();
    // Starts the program file; false when it could not be started.
    bool StartProgram();
    // All three steps in order; the Starter's exit code.
    int Run(const Wait& wait);

private:
    std::filesystem::path directory_;
    std::string lockDirectory_;
};

} // namespace vorel
