// Reads arbitrary bytes as a subtitle file; what reads turns into a lesson
// and is written out in every format.
#include "foundation/Exception.h"
#include "lesson/InfoListClass1.h"
#include "lesson/making/CueLesson.h"
#include "lesson/making/SubtitleReader.h"
#include "lesson/making/SubtitleWriter.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto cues = vorel::SubtitleReader::ReadFile(bytes);
        vorel::InfoListClass1 lesson;
        vorel::CueLesson::Build(cues, 36'000'000'000LL, "fuzz", lesson);
        for (auto format : {vorel::SubtitleFormat::Srt, vorel::SubtitleFormat::WebVtt,
                            vorel::SubtitleFormat::Lrc})
            vorel::SubtitleWriter::Write(lesson, format);
    } catch (const vorel::Exception&) {
    }
    return 0;
}
