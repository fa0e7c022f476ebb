// Transcript alignment figures:
//   align-boundary-error-ms  worst distance of an aligned boundary from the
//                            true junction of two sentences, on the seven
//                            espeak-ng sentences of the speech fixture with
//                            one pause taken out (each of the six in turn:
//                            those two sentences touch); with the count of
//                            boundaries within 80 ms, and the same figure
//                            with all pauses kept as its peer
//   align-ratio              aligning a 60-minute recording of speech-like
//                            tones (syllable dips, every 25th pause too
//                            short to count) to its 1,000-odd sentences /
//                            building the recording's energy profile from
//                            its samples, same run; with the worst boundary
#include "BenchTiming.h"
#include "foundation/FileStreamClass.h"
#include "lesson/making/EnergyProfile.h"
#include "lesson/making/TranscriptAligner.h"
#include "media/Mpg123Decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

const std::string kFixtures = VOREL_LESSON_FIXTURES;

const std::vector<vorel::TranscriptSentence> kTranscript = {
    {"Good morning, everyone.", ""},
    {"Today we are going to talk about the weather in spring.", ""},
    {"It rains a lot.", ""},
    {"Many people carry an umbrella when they leave home in the morning, just in case.", ""},
    {"Do you like the rain?", ""},
    {"I prefer sunny days.", ""},
    {"When I was a child, my grandmother lived in a small house by the river, and every summer "
     "we visited her, swam in the cold water, and ate fresh bread from the village baker.",
     ""},
};

struct Pcm {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
};

Pcm Decode(const std::string& path) {
    vorel::FileStreamClass file(path, vorel::FileStreamClass::kGenericRead,
                                vorel::FileStreamClass::kShareRead);
    vorel::Mpg123Decoder reader;
    reader.Open(file);
    Pcm pcm{reader.Format().SampleRate, reader.Format().Channels, {}};
    reader.SetRange(0, reader.LengthFrames());
    while (true) {
        const uint8_t* data = nullptr;
        uint32_t bytes = 1u << 20;
        reader.Read(data, bytes);
        if (bytes == 0 || !data)
            break;
        const size_t at = pcm.samples.size();
        pcm.samples.resize(at + bytes / 2);
        std::memcpy(pcm.samples.data() + at, data, bytes / 2 * 2);
    }
    return pcm;
}

std::vector<std::pair<int, int>> Bounds(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::pair<int, int>> bounds;
    int start = 0, end = 0;
    while (in >> start >> end)
        bounds.emplace_back(start, end);
    return bounds;
}

struct Outcome {
    double worstMs = 0;
    int within80 = 0;
    int boundaries = 0;
};

// Aligns the transcript to the recording with the pause after sentence
// removed (none: all kept) and measures every boundary.
void Measure(const Pcm& pcm, std::vector<std::pair<int, int>> truth, int removed,
             Outcome& outcome) {
    std::vector<int16_t> samples = pcm.samples;
    if (removed >= 0) {
        const auto r = static_cast<size_t>(removed);
        const int cut = truth[r + 1].first - truth[r].second;
        const auto from =
            static_cast<std::ptrdiff_t>(int64_t{truth[r].second} * pcm.rate / 1000) * pcm.channels;
        const auto count =
            static_cast<std::ptrdiff_t>(int64_t{cut} * pcm.rate / 1000) * pcm.channels;
        samples.erase(samples.begin() + from, samples.begin() + from + count);
        for (size_t i = r + 1; i < truth.size(); ++i)
            truth[i] = {truth[i].first - cut, truth[i].second - cut};
    }
    vorel::EnergyProfile profile(pcm.rate, pcm.channels);
    profile.Add(samples);
    profile.Finish();
    const auto aligned =
        vorel::TranscriptAligner::Align(profile, 0, profile.Duration(), kTranscript).Cues;
    for (size_t i = 0; i + 1 < aligned.size(); ++i) {
        const double at = static_cast<double>(aligned[i].End) / 1e4;
        const double error = at < truth[i].second      ? truth[i].second - at
                             : at > truth[i + 1].first ? at - truth[i + 1].first
                                                       : 0.0;
        outcome.worstMs = std::max(outcome.worstMs, error);
        outcome.within80 += error <= 80 ? 1 : 0;
        ++outcome.boundaries;
    }
}

// An hour of tones of 0.8-4 s with 4 Hz syllable dips between pauses of
// 0.3-0.9 s, every 25th pause only 120 ms; fed to profile block by block.
// Returns the true pauses (ms) and the tones' lengths.
struct Hour {
    std::vector<std::pair<double, double>> pauses;
    std::vector<double> tones;
};

Hour MakeHour(vorel::EnergyProfile* profile) {
    constexpr int kRate = 8000;
    Hour hour;
    uint32_t seed = 5;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / (1 << 24);
    };
    std::vector<int16_t> block;
    int64_t n = 0;
    const auto add = [&](double seconds, double amplitude) {
        block.clear();
        for (auto k = static_cast<int64_t>(seconds * kRate); k > 0; --k, ++n) {
            const double t = static_cast<double>(n) / kRate;
            const double dip = 1 - 0.9 * (0.5 + 0.5 * std::cos(2 * std::numbers::pi * 4 * t));
            block.push_back(static_cast<int16_t>(
                std::lround(amplitude * dip * std::sin(2 * std::numbers::pi * 200 * t) * 30000)));
        }
        if (profile)
            profile->Add(block);
    };
    add(0.5, 0);
    for (int i = 0; static_cast<double>(n) / kRate < 3590; ++i) {
        const double tone = 0.8 + 3.2 * next();
        add(tone, 0.5);
        hour.tones.push_back(tone);
        const double pause = i % 25 == 24 ? 0.12 : 0.3 + 0.6 * next();
        const double start = static_cast<double>(n) / kRate;
        hour.pauses.emplace_back(start * 1000, (start + pause) * 1000);
        add(pause, 0);
    }
    hour.pauses.pop_back();
    if (profile)
        profile->Finish();
    return hour;
}

void AlignHour() {
    vorel::EnergyProfile profile(8000, 1);
    const Hour hour = MakeHour(&profile);
    std::vector<vorel::TranscriptSentence> text;
    for (double tone : hour.tones)
        text.push_back({std::string(static_cast<size_t>(tone * 12), 'a'), ""});
    std::vector<vorel::SubtitleCue> cues;
    const double align = vorel::bench::BestSeconds(
        [&] { cues = vorel::TranscriptAligner::Align(profile, 0, profile.Duration(), text).Cues; },
        2);
    const double build = vorel::bench::BestSeconds(
        [&] {
            vorel::EnergyProfile again(8000, 1);
            MakeHour(&again);
        },
        2);
    double worst = 0;
    for (size_t i = 0; i + 1 < cues.size(); ++i) {
        const double at = static_cast<double>(cues[i].End) / 1e4;
        const auto& [from, to] = hour.pauses[i];
        worst = std::max(worst, at < from ? from - at : at > to ? at - to : 0.0);
    }
    std::printf("align-ratio: %.2f (60 min, %zu sentences, align %.2f s, profile %.2f s; worst "
                "boundary %.0f ms)\n",
                align / build, text.size(), align, build, worst);
}

} // namespace

int main() {
    const Pcm pcm = Decode(kFixtures + "/speech-dialogue.mp3");
    const auto truth = Bounds(kFixtures + "/speech-dialogue.bounds");
    if (truth.size() != kTranscript.size()) {
        std::fprintf(stderr, "speech fixture and transcript differ\n");
        return 1;
    }
    Outcome kept;
    Measure(pcm, truth, -1, kept);
    Outcome removed;
    for (int k = 0; k + 1 < static_cast<int>(truth.size()); ++k)
        Measure(pcm, truth, k, removed);
    std::printf("align-boundary-error-ms: %.0f (one pause removed, each of %zu in turn; "
                "boundaries within 80 ms %d of %d; all pauses kept: %.0f)\n",
                removed.worstMs, truth.size() - 1, removed.within80, removed.boundaries,
                kept.worstMs);
    AlignHour();
    return 0;
}
