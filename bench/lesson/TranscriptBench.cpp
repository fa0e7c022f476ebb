// Transcript alignment figures:
//   align-boundary-error-ms  worst distance of an aligned boundary from the
//                            true junction of two sentences, on the seven
//                            espeak-ng sentences of the speech fixture with
//                            one pause taken out (each of the six in turn:
//                            those two sentences touch); with the count of
//                            boundaries within 80 ms, and the same figure
//                            with all pauses kept as its peer
#include "audio/Mpg123ReaderClass.h"
#include "foundation/FileStreamClass.h"
#include "lesson/making/EnergyProfile.h"
#include "lesson/making/TranscriptAligner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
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
    vorel::Mpg123ReaderClass reader;
    reader.OpenReader(file);
    Pcm pcm{reader.SampleRate(), reader.Channels(), {}};
    reader.SetRange(0, reader.LengthFrames());
    while (true) {
        const uint8_t* data = nullptr;
        uint32_t bytes = 1u << 20;
        reader.ReadSample(data, bytes);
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
    return 0;
}
