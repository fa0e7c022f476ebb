// Reads arbitrary bytes as a transcript and aligns its sentences to a
// recording of ten tones between pauses, as a whole lesson and under a
// paragraph.
#include "foundation/Exception.h"
#include "lesson/InfoListClass1.h"
#include "lesson/making/EnergyProfile.h"
#include "lesson/making/TranscriptAligner.h"
#include "lesson/making/TranscriptLesson.h"
#include "lesson/making/TranscriptText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// Builds the profile once and reuses it on every run. At 8000 samples a second there are ten
// tones, each after 4000 zero samples, and then 4000 more zeros. Tone p has 4000 + 1600·p samples,
// so tone 0 is 4000 and tone 9 is 18400. That gives 112000 tone samples and 44000 zeros, 156000 in
// all.
const vorel::EnergyProfile& Recording() {
    static const vorel::EnergyProfile profile = [] {
        constexpr int kRate = 8000;
        vorel::EnergyProfile made(kRate, 1);
        std::vector<int16_t> samples;
        for (int piece = 0; piece < 10; ++piece) {
            samples.insert(samples.end(), kRate / 2, int16_t{0});
            const int length = kRate / 2 + piece * kRate / 5;
            for (int k = 0; k < length; ++k)
                samples.push_back(static_cast<int16_t>(
                    12000 * std::sin(k * 0.3) * (0.6 + 0.4 * std::cos(k * 0.003 * (piece + 1)))));
        }
        samples.insert(samples.end(), kRate / 2, int16_t{0});
        made.Add(samples);
        made.Finish();
        return made;
    }();
    return profile;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto sentences = vorel::TranscriptText::ReadFile(bytes);
        const vorel::EnergyProfile& profile = Recording();
        const auto whole =
            vorel::TranscriptAligner::Align(profile, 0, profile.Duration(), sentences);
        vorel::InfoListClass1 lesson;
        vorel::TranscriptLesson::Fill(lesson, nullptr, whole.Cues, profile.Duration(), "fuzz");
        // This is null when the first fill added nothing at the top level, and Range is then
        // called with null.
        vorel::LinkNode* section = lesson.Root()->FirstChild;
        const auto [start, end] = vorel::TranscriptLesson::Range(section, profile.Duration());
        // The paragraph's range is narrowed by 20,000,000 at the start and 10,000,000 at the end
        // in the profile's time units. For a short paragraph this window can be empty or reversed.
        const auto part = vorel::TranscriptAligner::Align(profile, start + 20'000'000,
                                                          end - 10'000'000, sentences);
        vorel::TranscriptLesson::Fill(lesson, section, part.Cues, profile.Duration(), "fuzz");
    } catch (const vorel::Exception&) {
    }
    return 0;
}
