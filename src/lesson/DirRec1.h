#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vorel {

// One catalog entry: a category or a lesson. Texts are GBK bytes.
struct DirRec1 {
    std::string Description;
    std::string Name;
    // The server's file id of the lesson; 0 for an entry made without
    // repeat information.
    int32_t Id = 0;
    // Kept from the catalog and written back unchanged; never interpreted.
    std::array<uint8_t, 4> Extra{};
};

} // namespace vorel
