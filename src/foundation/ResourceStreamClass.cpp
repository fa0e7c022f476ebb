/*
 * Exposes a registered resource as a read-only memory stream. Each constructor turns its argument
 * into a registry name, and Attach points the stream at the registered bytes or raises
 * EResNotFound. The destructor detaches those bytes.
 */
#include "foundation/ResourceStreamClass.h"

#include "foundation/EResNotFound.h"
#include "foundation/EStreamError.h"
#include "foundation/ResourceRegistry.h"

namespace vorel {

ResourceStreamClass::ResourceStreamClass(const char* name, std::string_view type) {
    Attach(name != nullptr ? name : "", type);
}

// A numbered resource is looked up as "#" followed by the number, so id 7 becomes "#7".
ResourceStreamClass::ResourceStreamClass(int id, std::string_view type) {
    std::string name = "#";
    name += std::to_string(id);
    Attach(name, type);
}

void ResourceStreamClass::Attach(const std::string& name, std::string_view type) {
    bool found = false;
    const auto data = ResourceRegistry::Find(name, type, &found);
    if (!found)
        throw EResNotFound("Resource " + name + " not found");
    // The registry's bytes are read-only; the stream never writes through
    // this pointer because Write raises.
    SetPointer(const_cast<char*>(reinterpret_cast<const char*>(data.data())),
               static_cast<int32_t>(data.size()));
}

// Detaches the borrowed bytes before the MemoryStreamClass destructor runs.
ResourceStreamClass::~ResourceStreamClass() { SetPointer(nullptr, 0); }

int32_t ResourceStreamClass::Write(const void*, int32_t) {
    throw eStreamError("Can't write to a read-only resource stream");
}

} // namespace vorel
