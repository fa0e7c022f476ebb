/*
 * Trims characters from both ends of a view, and parses a whole view as a bounded decimal integer
 * with std::from_chars.
 */
#include "foundation/TextParsing.h"

#include <algorithm>
#include <charconv>

namespace vorel {

std::string_view Trim(std::string_view text, std::string_view blanks) {
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<int64_t> ParseNumber(std::string_view text, int64_t low, int64_t high,
                                   NumberForm form) {
    if (form == NumberForm::Typed) {
        // What std::stoll skips and accepts before the digits.
        text = text.substr(std::min(text.size(), text.find_first_not_of(" \t\n\v\f\r")));
        // A '+' is dropped unless a '-' follows it, so "+-5" still fails; from_chars itself
        // accepts no '+'.
        if (!text.empty() && text.front() == '+' && text.size() > 1 && text[1] != '-')
            text.remove_prefix(1);
    }
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // "12x" stops early and "99999999999999999999" overflows; both give none.
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace vorel
