// Decompresses arbitrary bytes; anything but a clean result or EZlibError is
// a fault.
#include "foundation/MemoryStreamClass.h"
#include "net/EZlibError.h"
#include "net/ZLibClass.h"

#include <cstdint>

using namespace vorel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    MemoryStreamClass source, plain;
    if (size > 0)
        source.WriteBuffer(data, static_cast<int32_t>(size));
    source.SetPosition(0);
    try {
        ZLibClass().Decompress(source, plain);
    } catch (const EZlibError&) {
    }
    return 0;
}
