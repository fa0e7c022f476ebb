#pragma once

#include "RecordingSoundDevice.h"
#include "audio/TDXAudioOut.h"
#include "audio/TWMIn.h"
#include "foundation/MemoryStreamClass.h"
#include "lesson/InfoListClass1.h"

#include <memory>

namespace vorel::test {

// A lesson of two sections over a real MP3 played on the recording device:
// A with the sentences A1, A2, A3 (half a second each), B with B1.
struct DictationLesson {
    DictationLesson(InfoListClass1& tree);
    ~DictationLesson();

    // Bytes the output plays for one pass of node's range.
    int64_t PassBytes(const LinkNode* node) const;
    // Plays the run in progress to its end.
    void PlayToEnd();

    InfoListClass1& Tree;
    std::unique_ptr<MemoryStreamClass> Stream;
    TWMIn AudioIn;
    TDXAudioOut AudioOut;
    RecordingSoundDevice* Device = nullptr;
    LinkNode* A = nullptr;
    LinkNode* A1 = nullptr;
    LinkNode* A2 = nullptr;
    LinkNode* A3 = nullptr;
    LinkNode* B = nullptr;
    LinkNode* B1 = nullptr;
};

} // namespace vorel::test
