#pragma once

#include <string>
#include <string_view>

namespace vorel {

// Telling a Chinese line from a foreign one by the share of Han characters.
// A Han character weighs as much as a word of an alphabetic script (so a
// name in a translation does not outweigh it) or a kana or hangul syllable
// (so Japanese stays foreign). Digits, punctuation and spaces do not count.
class HanText {
public:
    // True when Han characters are more than half of the line's units.
    static bool IsMostlyChinese(std::string_view utf8);
};

} // namespace vorel
