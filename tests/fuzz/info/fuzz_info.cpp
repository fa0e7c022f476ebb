// Loads arbitrary bytes as a repeat-information file and saves the result.
#include "foundation/MemoryStreamClass.h"
#include "lesson/InfoListClass1.h"

#include <cstddef>
#include <cstdint>

// Inputs larger than 1 MiB (1u << 20 bytes) are skipped before any work.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    vorel::MemoryStreamClass input;
    if (size > 0)
        input.Write(data, static_cast<int32_t>(size));
    input.SetPosition(0);
    vorel::InfoListClass1 tree;
    // Nothing checks the result here: the load, the save and the walk only have to finish on
    // whatever part of the bytes loaded.
    tree.LoadFromStream(input, nullptr);
    vorel::MemoryStreamClass output;
    tree.SaveToStream(output, nullptr);
    tree.Walk(tree.Root());
    return 0;
}
