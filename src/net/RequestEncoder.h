#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vorel {

// The form encoding of request bodies.
class RequestEncoder {
public:
    // Byte-wise URL encoding: letters, digits and ! $ ' ( ) * - . @ _ stay,
    // the space becomes "+", every other byte "%" and two upper-case hex digits.
    static std::string UrlEncode(std::string_view value);
    // "name=value" entries joined by "&" with only the values encoded; an
    // entry without "=" is sent as it is.
    static std::string FormBody(std::span<const std::string> params);
};

} // namespace vorel
