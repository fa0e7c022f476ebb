// Lesson-making figures:
//   split-ratio              automatic sentences of a 60-minute MP3 (decode,
//                            energy profile, pauses, split) / decoding it with
//                            the same libmpg123 reader alone, same run
//   split-boundary-error-ms  worst distance of a found boundary from its true
//                            pause, on a 2-minute recording of tones with
//                            pauses of 300-900 ms, clean and with a noise
//                            background (tones, not speech); with the counts
//   subtitle-import-ms       reading a 2,000-cue SRT into a lesson, and its
//                            ratio to decoding and splitting the same file
//                            into lines
#include "BenchTiming.h"
#include "audio/Mpg123ReaderClass.h"
#include "foundation/FileStreamClass.h"
#include "foundation/TextCodec.h"
#include "lesson/InfoListClass1.h"
#include "lesson/making/CueLesson.h"
#include "lesson/making/ImportedText.h"
#include "lesson/making/RecordingProfile.h"
#include "lesson/making/SentenceSplitter.h"
#include "lesson/making/SubtitleReader.h"
#include "lesson/making/SubtitleWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using vorel::bench::BestSeconds;
constexpr int kRate = 22050;

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

struct Truth {
    std::vector<std::pair<double, double>> pauses; // seconds
    int sentences = 0;
};

// Two minutes of tones (0.8-4 s, syllable-like dips) separated by pauses of
// 300-900 ms, as a 16-bit mono WAV.
Truth WriteRecording(const std::string& path, double noise) {
    std::vector<int16_t> samples;
    Truth truth;
    uint32_t seed = 7;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / (1 << 24);
    };
    const auto add = [&](double seconds, double amplitude) {
        const auto count = static_cast<size_t>(seconds * kRate);
        for (size_t k = 0; k < count; ++k) {
            const double t = static_cast<double>(samples.size()) / kRate;
            const double dip = 1 - 0.8 * (0.5 + 0.5 * std::cos(2 * std::numbers::pi * 3.5 * t));
            const double value = amplitude * dip * std::sin(2 * std::numbers::pi * 220 * t) +
                                 noise * (next() * 2 - 1);
            samples.push_back(static_cast<int16_t>(std::lround(value * 32000)));
        }
    };
    add(0.5, 0);
    while (static_cast<double>(samples.size()) / kRate < 118) {
        add(0.8 + 3.2 * next(), 0.5);
        ++truth.sentences;
        const double pause = 0.3 + 0.6 * next();
        const double start = static_cast<double>(samples.size()) / kRate;
        truth.pauses.emplace_back(start, start + pause);
        add(pause, 0);
    }
    truth.pauses.pop_back(); // the tail is no boundary
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
    return truth;
}

void DecodeOnly(const std::string& path) {
    vorel::FileStreamClass file(path, vorel::FileStreamClass::kGenericRead,
                                vorel::FileStreamClass::kShareRead);
    vorel::Mpg123ReaderClass reader;
    reader.OpenReader(file);
    reader.SetRange(0, reader.LengthFrames());
    uint64_t total = 0;
    while (true) {
        const uint8_t* data = nullptr;
        uint32_t bytes = 1u << 20;
        reader.ReadSample(data, bytes);
        if (bytes == 0)
            break;
        total += data[0];
    }
    if (total == 1)
        std::printf(" ");
}

size_t SplitFile(const std::string& path) {
    const auto recording = vorel::RecordingProfile::DecodeFile(path);
    return vorel::SentenceSplitter::Split(recording.Profile).size();
}

void Accuracy(const std::filesystem::path& dir, double noise, const char* label) {
    const std::string wav = (dir / "acc.wav").string(), mp3 = (dir / "acc.mp3").string();
    const Truth truth = WriteRecording(wav, noise);
    Run("lame --quiet -b 64 '" + wav + "' '" + mp3 + "'");
    const auto recording = vorel::RecordingProfile::DecodeFile(mp3);
    const auto sentences = vorel::SentenceSplitter::Split(recording.Profile);
    double worst = 0;
    size_t matched = 0;
    for (size_t i = 0; i + 1 < sentences.size(); ++i) {
        const double at = static_cast<double>(sentences[i].End) / 1e7;
        double best = 1e9;
        for (const auto& [start, end] : truth.pauses)
            best = std::min(best, at < start ? start - at : at > end ? at - end : 0.0);
        worst = std::max(worst, best);
        matched += best < 0.08 ? 1 : 0;
    }
    std::printf("split-boundary-error-ms (%s): %.0f (sentences found %zu of %d, boundaries within "
                "80 ms %zu of %zu)\n",
                label, worst * 1000, sentences.size(), truth.sentences, matched,
                truth.pauses.size());
}

std::string Srt(int cues) {
    vorel::InfoListClass1 lesson;
    vorel::LinkNode* section = lesson.AddParagraph(nullptr, "S", 0, cues * 30'000'000LL, "", "");
    for (int i = 0; i < cues; ++i)
        lesson.AddParagraph(section, std::to_string(i + 1), i * 30'000'000LL,
                            (i + 1) * 30'000'000LL, "This is sentence number " + std::to_string(i),
                            vorel::TextCodec::FromUtf8("这是第几句话。"));
    return vorel::SubtitleWriter::Write(lesson, vorel::SubtitleFormat::Srt);
}

} // namespace

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vorel-making-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    const std::string srt = Srt(2000);
    const double import = BestSeconds(
        [&] {
            vorel::InfoListClass1 lesson;
            vorel::CueLesson::Build(vorel::SubtitleReader::ReadFile(srt), 0, "S", lesson);
        },
        5);
    const double lines = BestSeconds(
        [&] {
            const auto text = vorel::ImportedText::Decode(srt);
            if (vorel::ImportedText::Lines(text.Utf8).empty())
                std::printf(" ");
        },
        5);
    std::printf("subtitle-import-ms: %.1f (ratio to decoding and splitting its lines %.1f)\n",
                import * 1000, import / lines);

    Accuracy(dir, 0, "clean tones");
    Accuracy(dir, 0.01, "tones over noise at -40 dB");

    // 60 minutes: a two-minute piece without an info tag, 30 times over.
    const std::string wav = (dir / "piece.wav").string(), piece = (dir / "piece.mp3").string(),
                      hour = (dir / "hour.mp3").string();
    WriteRecording(wav, 0.003);
    Run("lame --quiet -t -b 64 '" + wav + "' '" + piece + "'");
    Run("for i in $(seq 30); do cat '" + piece + "'; done > '" + hour + "'");
    // Alternating runs, best of each: the machine is shared.
    size_t sentences = 0;
    double decode = 1e30, split = 1e30;
    for (int i = 0; i < 3; ++i) {
        decode = std::min(decode, BestSeconds([&] { DecodeOnly(hour); }, 1));
        split = std::min(split, BestSeconds([&] { sentences = SplitFile(hour); }, 1));
    }
    std::printf("split-ratio: %.2f (60 min, %zu sentences, decode alone %.2f s)\n", split / decode,
                sentences, decode);

    std::filesystem::remove_all(dir);
    return 0;
}
