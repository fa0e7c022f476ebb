/*
 * Writes and reads integers as little-endian bytes whatever the host's order, and doubles as the
 * little-endian bytes of their bit pattern. For example, Store of the uint16_t 0x1234 writes 0x34
 * and then 0x12. Signed types go through their unsigned type, so the shifts stay defined.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vorel::byteorder {

template <typename T> void Store(uint8_t* out, T value) {
    using U = std::make_unsigned_t<T>;
    const auto u = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        out[i] = static_cast<uint8_t>(u >> (8 * i));
}

template <typename T> T Load(const uint8_t* in) {
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        u |= static_cast<U>(static_cast<U>(in[i]) << (8 * i));
    return static_cast<T>(u);
}

inline void StoreDouble(uint8_t* out, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Store(out, bits);
}

inline double LoadDouble(const uint8_t* in) {
    const auto bits = Load<uint64_t>(in);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace vorel::byteorder
