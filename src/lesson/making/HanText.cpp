/*
 * Counts a line's letter units with ICU, decoding the UTF-8 one code point at a time. It reports
 * whether Han characters form a strict majority of those units.
 */
#include "lesson/making/HanText.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace vorel {

bool HanText::IsMostlyChinese(std::string_view utf8) {
    int han = 0;
    int letters = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    bool inWord = false;
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // Malformed bytes (a negative c) and non-letters end the current word and count for
        // nothing.
        if (c < 0 || !u_isalpha(c)) {
            inWord = false;
            continue;
        }
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(c, &status);
        const bool syllable = script == USCRIPT_HAN || script == USCRIPT_HIRAGANA ||
                              script == USCRIPT_KATAKANA || script == USCRIPT_HANGUL;
        if (syllable) {
            ++letters;
            han += script == USCRIPT_HAN ? 1 : 0;
            inWord = false;
        } else if (!inWord) {
            ++letters;
            inWord = true;
        }
    }
    // E.g. two Han characters and one English word make 2 of 3 units, so true; one of each is a
    // tie, so false.
    return letters > 0 && han * 2 > letters;
}

} // namespace vorel
