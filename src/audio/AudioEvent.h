#pragma once

#include <cstdint>

namespace vorel {

class AudioOutputClass;
class TAuThread;

enum class AudioEventKind : uint8_t { Done = 1, ThreadException = 2, Pass = 3 };

// One notification on its way from a worker to the main thread.
struct AudioEvent {
    AudioEventKind Kind = AudioEventKind::Done;
    AudioOutputClass* Sender = nullptr;
    // The sender's worker; set for Done only.
    TAuThread* Thread = nullptr;
    uint64_t Epoch = 0;
    // The sender's run that raised it.
    uint64_t Run = 0;
    // Pass only: the pass the device plays now, 0 for the first.
    int32_t Pass = 0;
};

} // namespace vorel
