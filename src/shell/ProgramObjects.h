#pragma once

namespace vorel {

// The program-wide objects: exactly one of each lives from before the main
// window to after it. Created in the order database manager, decoder input,
// sound output (with its device), server client, compressor; destroyed in the
// order compressor, server client, input, output, database manager.
class ProgramObjects {
public:
    ProgramObjects();
    ~ProgramObjects();
    ProgramObjects(const ProgramObjects&) = delete;
    ProgramObjects& operator=(const ProgramObjects&) = delete;
};

} // namespace vorel
