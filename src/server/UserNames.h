#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorel {

// Rules for the names of new accounts. Names are the client's 8-bit text;
// two names that look alike ("Bob", "bob", "ｂｏｂ", "bоb" with a Cyrillic
// о) must not both exist, so names are compared by a key: the confusable
// skeleton (Unicode's look-alike mapping) of the text normalised with NFKC,
// case folded and without white space at either end.
class UserNames {
public:
    // Whether a new account may take name: at most 64 bytes, valid text,
    // something visible, no control character and no white space at either
    // end.
    static bool AllowedForNew(std::string_view name);
    // The comparison key of a name. Names that are not valid text (only
    // accounts from before the rules have them) are compared as bytes.
    static std::string Key(std::string_view name);
    // The key of an account whose name looks like an older account's: such
    // pairs from before a rule keep working, each with a key of its own.
    static std::string KeyOfLaterLookAlike(std::string_view key, int64_t id);

    // Stored keys of the current rules sort between these two byte strings;
    // a store gives rows keyed by earlier rules (outside them) their key
    // once when it opens.
    static constexpr std::string_view kCurrentKeysFrom = "2:";
    static constexpr std::string_view kCurrentKeysBelow = "2;";
};

} // namespace vorel
