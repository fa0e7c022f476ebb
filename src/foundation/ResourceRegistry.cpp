/*
 * Keeps a process-wide map from (name, type) to byte spans behind a mutex; Register stores a span,
 * and Find looks one up, giving an empty span when none matches.
 */
#include "foundation/ResourceRegistry.h"

#include <map>
#include <mutex>

namespace vorel {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::span<const uint8_t>> entries;
};

// A function-local static is built on its first call, so static initialisers of other sources find
// it ready whatever their order.
Registry& Instance() {
    static Registry registry;
    return registry;
}

} // namespace

void ResourceRegistry::Register(std::string_view name, std::string_view type,
                                std::span<const uint8_t> data) {
    auto& r = Instance();
    std::lock_guard lock(r.mutex);
    // A second registration of the same name and type replaces the first.
    r.entries[{std::string(name), std::string(type)}] = data;
}

std::span<const uint8_t> ResourceRegistry::Find(std::string_view name, std::string_view type,
                                                bool* found) {
    auto& r = Instance();
    std::lock_guard lock(r.mutex);
    const auto it = r.entries.find({std::string(name), std::string(type)});
    if (found != nullptr)
        *found = it != r.entries.end();
    return it == r.entries.end() ? std::span<const uint8_t>{} : it->second;
}

} // namespace vorel
