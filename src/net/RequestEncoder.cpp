/*
 * Builds form-encoded request bodies. FormBody splits each entry at its first '=', keeps the name
 * and the '=' as given, and passes the value through UrlEncode, which tests each byte with
 * StaysAsIs.
 */
#include "net/RequestEncoder.h"

namespace vorel {

namespace {

// The byte is tested as unsigned, so bytes of 0x80 and above never match and are always
// percent-encoded.
bool StaysAsIs(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!$'()*-.@_").find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

std::string RequestEncoder::UrlEncode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // Reserves the worst case of three output bytes per input byte, so the loop never reallocates.
    encoded.reserve(value.size() * 3);
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (StaysAsIs(c)) {
            encoded.push_back(ch);
        } else if (c == ' ') {
            encoded.push_back('+');
        } else {
            encoded.push_back('%');
            // The high nibble comes first, then the low one: '/' (0x2F) becomes "%2F".
            encoded.push_back(kHex[c >> 4]);
            encoded.push_back(kHex[c & 0x0F]);
        }
    }
    return encoded;
}

std::string RequestEncoder::FormBody(std::span<const std::string> params) {
    std::string body;
    for (size_t i = 0; i < params.size(); ++i) {
        if (i > 0)
            body.push_back('&');
        const std::string& entry = params[i];
        // Only the first '=' splits the entry: "a=b=c" keeps "a=" and encodes "b=c" as "b%3Dc".
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            body += entry;
            continue;
        }
        body.append(entry, 0, equals + 1);
        body += UrlEncode(std::string_view(entry).substr(equals + 1));
    }
    return body;
}

} // namespace vorel
