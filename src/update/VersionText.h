#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vorel {

// Version texts as the version check shows them ("0.1.32-320"): numbers
// separated by '.' or '-'. They are compared number by number, so 0.1.100
// is newer than 0.1.99 and 0.1.31-309 newer than 0.1.31.
class VersionText {
public:
    // No release of ours needs more; longer texts are refused.
    static constexpr size_t kMaxLength = 64;

    // The numbers of text; nullopt when it is not a version text (empty, too
    // long, another character, an empty or over-long number).
    static std::optional<std::vector<uint32_t>> Parse(std::string_view text);
    static bool IsValid(std::string_view text) { return Parse(text).has_value(); }
    // True when candidate is a version text newer than current; false for
    // anything that is not a version text.
    static bool IsNewer(std::string_view candidate, std::string_view current);
};

} // namespace vorel
