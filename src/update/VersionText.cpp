/*
 * Parses version texts into their numbers and compares them number by number. IsNewer relies on
 * Parse, so a text that Parse refuses is never reported as newer.
 */
#include "update/VersionText.h"

#include <algorithm>

namespace vorel {

namespace {

// Nine digits reach at most 999999999, which is below 2^32, so the accumulation cannot overflow.
constexpr size_t kMaxDigits = 9; // fits uint32_t

bool IsSeparator(char c) {
    return c == '.' || c == '-';
}

} // namespace

std::optional<std::vector<uint32_t>> VersionText::Parse(std::string_view text) {
    if (text.empty() || text.size() > kMaxLength)
        return std::nullopt;
    std::vector<uint32_t> numbers;
    size_t digits = 0;
    uint32_t number = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            if (++digits > kMaxDigits)
                return std::nullopt;
            number = number * 10 + static_cast<uint32_t>(c - '0');
        } else if (IsSeparator(c) && digits > 0) {
            numbers.push_back(number);
            digits = 0;
            number = 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;
    numbers.push_back(number);
    return numbers;
}

bool VersionText::IsNewer(std::string_view candidate, std::string_view current) {
    const auto a = Parse(candidate);
    const auto b = Parse(current);
    if (!a || !b)
        return false;
    // True when current sorts before candidate. [0,1,31] precedes [0,1,31,309] as its prefix, so
    // 0.1.31-309 is newer; equal texts give false.
    return std::lexicographical_compare(b->begin(), b->end(), a->begin(), a->end());
}

} // namespace vorel
