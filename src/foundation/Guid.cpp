/*
 * Converts a Guid to and from its 16 stored bytes and its braced hexadecimal text. The bytes hold
 * Data1, Data2 and Data3 little-endian at offsets 0, 4 and 6, then Data4 at 8 to 15. ToString
 * writes upper-case digits, and Parse accepts either case, so its output parses back to the same
 * Guid.
 */
#include "foundation/Guid.h"

#include "foundation/ByteOrder.h"

#include <cstdio>

namespace vorel {

std::array<uint8_t, 16> Guid::ToBytes() const {
    std::array<uint8_t, 16> b{};
    byteorder::Store(&b[0], Data1);
    byteorder::Store(&b[4], Data2);
    byteorder::Store(&b[6], Data3);
    for (size_t i = 0; i < 8; ++i)
        b[8 + i] = Data4[i];
    return b;
}

Guid Guid::FromBytes(const uint8_t* b) {
    Guid g;
    g.Data1 = byteorder::Load<uint32_t>(&b[0]);
    g.Data2 = byteorder::Load<uint16_t>(&b[4]);
    g.Data3 = byteorder::Load<uint16_t>(&b[6]);
    for (size_t i = 0; i < 8; ++i)
        g.Data4[i] = b[8 + i];
    return g;
}

std::string Guid::ToString() const {
    char text[40];
    // The 38 characters and the terminating zero fit in 40.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Data1,
                  Data2, Data3, Data4[0], Data4[1], Data4[2], Data4[3], Data4[4], Data4[5],
                  Data4[6], Data4[7]);
    return text;
}

std::optional<Guid> Guid::Parse(std::string_view text) {
    // Only the exact 38-character form is taken, braces included.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    auto hex = [&](size_t pos, int digits) -> std::optional<uint32_t> {
        uint32_t v = 0;
        for (int i = 0; i < digits; ++i) {
            char c = text[pos + static_cast<size_t>(i)];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0)
                return std::nullopt;
            v = v << 4 | uint32_t(d);
        }
        return v;
    };
    // The dashes follow groups of 8, 4, 4 and 4 digits. Data4's first two bytes come before the
    // fourth dash and its other six after it, hence starts 20 and 22, then 25 onward.
    if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-')
        return std::nullopt;
    Guid g;
    auto d1 = hex(1, 8), d2 = hex(10, 4), d3 = hex(15, 4);
    if (!d1 || !d2 || !d3)
        return std::nullopt;
    g.Data1 = *d1;
    g.Data2 = static_cast<uint16_t>(*d2);
    g.Data3 = static_cast<uint16_t>(*d3);
    const size_t starts[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (size_t i = 0; i < 8; ++i) {
        auto b = hex(starts[i], 2);
        if (!b)
            return std::nullopt;
        g.Data4[i] = static_cast<uint8_t>(*b);
    }
    return g;
}

} // namespace vorel
