#pragma once

#include <span>
#include <string_view>

namespace vorel {

// The libraries a program links, with the licence each is used under; their
// licences ask that users are told (texts are UTF-8).
struct LibraryCredit {
    std::string_view name;
    std::string_view licence;
    std::string_view use;
};

class LibraryCredits {
public:
    // Those of VorelX.
    static std::span<const LibraryCredit> Client();
    // Those only vorel-server uses besides.
    static std::span<const LibraryCredit> ServerOnly();
};

} // namespace vorel
