#pragma once

#include "foundation/MemoryStreamClass.h"

#include <string>

namespace vorel {

// A read-only view of a resource compiled into the program. The module
// argument of the original interface has no meaning here and is left out.
class ResourceStreamClass : public MemoryStreamClass {
public:
    ResourceStreamClass(const char* name, std::string_view type);
    ResourceStreamClass(int id, std::string_view type);
    ~ResourceStreamClass() override;

    int32_t Write(const void* buffer, int32_t count) override;

private:
    void Attach(const std::string& name, std::string_view type);
};

} // namespace vorel
