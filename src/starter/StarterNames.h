#pragma once

namespace vorel {

// The file names of the update hand-over, all in the program's directory.
// Off Windows the program files carry no ".exe".
struct StarterNames {
#ifdef _WIN32
    static constexpr const char* kProgram = "VorelX.exe";
    static constexpr const char* kNewProgram = "VorelX-new.exe";
    static constexpr const char* kBackup = "VorelX-0.1.31-299.exe";
    static constexpr const char* kStarter = "Starter.exe";
#else
    static constexpr const char* kProgram = "VorelX";
    static constexpr const char* kNewProgram = "VorelX-new";
    static constexpr const char* kBackup = "VorelX-0.1.31-299";
    static constexpr const char* kStarter = "Starter";
#endif
    // The resource of VorelX that holds the Starter's program file.
    static constexpr const char* kResourceName = "TeskStarter";
    static constexpr const char* kResourceType = "RCDATA";
};

} // namespace vorel
