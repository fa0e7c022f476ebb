#pragma once

#include <string>
#include <string_view>

namespace vorel {

// Rules for the names of new accounts. Names are the client's 8-bit text;
// two names that look alike ("Bob", "bob", "ｂｏｂ") must not both exist, so
// names are compared by a key: the text normalised with NFKC, case folded
// and without white space at either end.
class UserNames {
public:
    // Whether a new account may take name: at most 64 bytes, something
    // visible, no control character and no white space at either end.
    static bool AllowedForNew(std::string_view name);
    // The comparison key of a name. Bytes that are not valid text are
    // compared as they are.
    static std::string Key(std::string_view name);
};

} // namespace vorel
