/*
 * Decodes one stretch of the lesson's MP3 into a PcmClip. A fresh memory stream over the caller's
 * bytes feeds a TWMIn decoder limited to [start, end), and the stretch's length is checked against
 * maxTicks. ReadData is then drained until it returns nothing.
 */
#include "speaking/SentenceAudio.h"

#include "audio/TWMIn.h"
#include "foundation/Exception.h"
#include "foundation/MemoryStreamClass.h"
#include "foundation/TextCodec.h"

#include <limits>

namespace vorel {

PcmClip SentenceAudio::Decode(std::span<const uint8_t> mp3, int64_t start, int64_t end,
                              int64_t maxTicks) {
    // The size check keeps the length within the int32_t that SetPointer takes.
    if (mp3.empty() || mp3.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw Exception(Local("课程没有可用的录音"));
    // A stream of our own over the same bytes: the lesson's decoder keeps its
    // position.
    MemoryStreamClass stream;
    stream.SetPointer(reinterpret_cast<char*>(const_cast<uint8_t*>(mp3.data())),
                      static_cast<int32_t>(mp3.size()));
    TWMIn decoder;
    decoder.SetStream(&stream);
    decoder.StartTime = start;
    decoder.EndTime = end;
    try {
        decoder.Init();
    } catch (const Exception&) {
        decoder.SetStream(nullptr);
        throw Exception(Local("无法解码课程的录音"));
    }
    // EndTime 0 means up to the end, so the duration stands in for it. For example, start at 10 s
    // with no end in a 150 s file is 140 s, which exceeds the default 120 s.
    const int64_t last = decoder.EndTime == 0 ? decoder.Duration() : decoder.EndTime.load();
    if (last - start > maxTicks) {
        decoder.CloseInput();
        decoder.SetStream(nullptr);
        throw Exception(Local("这一段超过两分钟，请选一个句子录音"));
    }
    PcmClip clip{decoder.GetSampleRate(), decoder.GetChannels(), {}};
    for (;;) {
        const uint8_t* data = nullptr;
        // Asks for up to 64 KiB per call; the decoder sets bytes to what it actually gave.
        uint32_t bytes = 1 << 16;
        decoder.ReadData(data, bytes);
        if (bytes == 0 || !data)
            break;
        const auto* samples = reinterpret_cast<const int16_t*>(data);
        clip.Samples.insert(clip.Samples.end(), samples, samples + bytes / sizeof(int16_t));
    }
    decoder.CloseInput();
    decoder.SetStream(nullptr);
    return clip;
}

} // namespace vorel
