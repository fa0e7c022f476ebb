// Opens arbitrary bytes as an MP3 source and decodes a range of it.
#include "audio/TWMIn.h"
#include "foundation/Exception.h"
#include "foundation/MemoryStreamClass.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > (1u << 20))
        return 0;
    // The first 8 bytes choose the range, the rest is the file.
    int32_t startMs = 0;
    int32_t endMs = 0;
    std::memcpy(&startMs, data, 4);
    std::memcpy(&endMs, data + 4, 4);
    vorel::MemoryStreamClass stream;
    if (size > 8)
        stream.Write(data + 8, static_cast<int32_t>(size - 8));
    stream.SetPosition(0);
    vorel::TWMIn input;
    input.SetStream(&stream);
    input.OpenSource();
    input.StartTime = static_cast<int64_t>(startMs) * 10'000;
    input.EndTime = static_cast<int64_t>(endMs) * 10'000;
    input.SetPractice(vorel::PracticeSettings{.LoopCount = 2});
    try {
        input.Init();
    } catch (const vorel::Exception&) {
        return 0;
    }
    // Bounded: two plays of at most the whole file.
    for (int reads = 0; reads < 100000; ++reads) {
        const uint8_t* pcm = nullptr;
        uint32_t bytes = 65536;
        input.ReadData(pcm, bytes);
        if (bytes == 0)
            break;
    }
    input.ResetLocked();
    return 0;
}
