#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vorel {

// One paragraph of a lesson. Positions are offsets into the decoded audio in
// units of 100 ns.
struct InfoRec1 {
    std::string Description;
    std::string Translation;
    int64_t EndPos = 0;
    std::string ForeignText;
    int64_t StartPos = 0;
    // Transient link to the paragraph's answer entry while a dictation runs;
    // never stored.
    void* DictationEntry = nullptr;
    // Kept from the file and written back unchanged; never interpreted.
    std::array<uint8_t, 4> Extra{};
};

} // namespace vorel
