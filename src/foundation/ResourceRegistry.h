#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vorel {

// Resources compiled into the program. Generated sources register their byte
// arrays at start-up; a numbered resource is registered under "#<number>".
class ResourceRegistry {
public:
    static void Register(std::string_view name, std::string_view type,
                         std::span<const uint8_t> data);
    // Empty span when missing; the bytes live for the whole program.
    static std::span<const uint8_t> Find(std::string_view name, std::string_view type,
                                         bool* found = nullptr);
};

// Registers one resource from a static initialiser of a generated source.
struct ResourceRegistration {
    ResourceRegistration(const char* name, const char* type, const uint8_t* data, size_t size) {
        ResourceRegistry::Register(name, type, {data, size});
    }
};

} // namespace vorel
