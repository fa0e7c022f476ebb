#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace vorel {

inline constexpr std::string_view kSpaceAndTab = " \t";
inline constexpr std::string_view kBlanksAndLineEnds = " \t\r\n";

// text without the characters of blanks at either end.
std::string_view Trim(std::string_view text, std::string_view blanks = kSpaceAndTab);

// How much besides digits a number's text may hold.
enum class NumberForm {
    // An optional '-' and decimal digits, nothing else: numbers a program wrote.
    Strict,
    // Also leading white space and a '+': numbers a person typed on a command line.
    Typed,
};

// The whole of text as a decimal number within [low, high]; none when text
// holds anything else, is empty, overflows or lies outside the bounds.
std::optional<int64_t> ParseNumber(std::string_view text,
                                   int64_t low = std::numeric_limits<int64_t>::min(),
                                   int64_t high = std::numeric_limits<int64_t>::max(),
                                   NumberForm form = NumberForm::Strict);

} // namespace vorel
