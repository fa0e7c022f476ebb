// Lesson-making figures:
//   split-ratio              automatic sentences of a 60-minute MP3 (decode,
//                            energy profile, pauses, split) / decoding it with
//                            the same libmpg123 reader alone, same run
//   split-boundary-error-ms  worst distance of a found boundary from its true
//                            pause: on a 2-minute recording of tones with
//                            pauses of 300-900 ms, and on twelve sentences
//                            spoken by espeak-ng; clean and over noise; with
//                            the counts
//   peaks-ratio              energy profile and waveform peaks of the same
//                            60-minute MP3 in one pass (the analysis the
//                            program makes in the background) / decoding it
//                            alone, same run; in processor time, which the
//                            other programs on a shared machine disturb far
//                            less than the clock (the clock's ratio follows)
//   subtitle-import-ms       reading a 2,000-cue SRT into a lesson, and its
//                            ratio to decoding and splitting the same file
//                            into lines
#include "BenchTiming.h"
#include "foundation/FileStreamClass.h"
#include "foundation/TextCodec.h"
#include "lesson/InfoListClass1.h"
#include "lesson/making/CueLesson.h"
#include "lesson/making/ImportedText.h"
#include "lesson/making/RecordingProfile.h"
#include "lesson/making/SentenceSplitter.h"
#include "lesson/making/SubtitleReader.h"
#include "lesson/making/SubtitleWriter.h"
#include "media/Mpg123Decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <string>
#include <time.h>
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

void WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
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
}

// The samples of a 16-bit mono WAV as espeak-ng writes it (22.05 kHz).
std::vector<int16_t> ReadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const size_t data = bytes.find("data");
    std::vector<int16_t> samples((bytes.size() - data - 8) / 2);
    std::memcpy(samples.data(), bytes.data() + data + 8, samples.size() * 2);
    return samples;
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
    WriteWav(path, samples);
    return truth;
}

// Processor time of this (single-threaded) program spent in run.
double CpuSeconds(const std::function<void()>& run) {
    timespec before{}, after{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    run();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    return static_cast<double>(after.tv_sec - before.tv_sec) +
           static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e9;
}

void DecodeOnly(const std::string& path) {
    vorel::FileStreamClass file(path, vorel::FileStreamClass::kGenericRead,
                                vorel::FileStreamClass::kShareRead);
    vorel::Mpg123Decoder reader;
    reader.Open(file);
    reader.SetRange(0, reader.LengthFrames());
    uint64_t total = 0;
    while (true) {
        const uint8_t* data = nullptr;
        uint32_t bytes = 1u << 18; // the block the analysis reads
        reader.Read(data, bytes);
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

// Sentences spoken one by one with espeak-ng and joined with 150-600 ms of
// added silence (the voice's own silence comes on top); the true pause runs
// from the last sound of one sentence to the first of the next.
Truth WriteSpeech(const std::filesystem::path& dir, const std::string& path, double noise) {
    static const char* const kSentences[] = {
        "Good morning, everyone.",
        "Today we are going to talk about the weather.",
        "It was raining all day yesterday.",
        "Do you like rainy days?",
        "I prefer sunny afternoons in the park.",
        "Yes.",
        "My sister always takes an umbrella with her, even in summer.",
        "Could you open the window, please?",
        "Thank you very much.",
        "The train leaves at half past seven in the morning.",
        "See you tomorrow.",
        "Where is the nearest post office?"};
    std::vector<int16_t> samples;
    Truth truth;
    uint32_t seed = 11;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / (1 << 24);
    };
    const auto silence = [&](double seconds) {
        samples.insert(samples.end(), static_cast<size_t>(seconds * kRate), int16_t{0});
    };
    silence(0.5);
    double lastSound = -1;
    for (const char* sentence : kSentences) {
        const std::string wav = (dir / "sentence.wav").string();
        Run("espeak-ng -v en -s 150 -w '" + wav + "' '" + sentence + "'");
        const std::vector<int16_t> spoken = ReadWav(wav);
        const auto loud = [](int16_t v) { return std::abs(int{v}) > 200; };
        const auto first = std::find_if(spoken.begin(), spoken.end(), loud) - spoken.begin();
        const auto last = spoken.rend() - std::find_if(spoken.rbegin(), spoken.rend(), loud);
        const double base = static_cast<double>(samples.size()) / kRate;
        if (lastSound >= 0)
            truth.pauses.emplace_back(lastSound, base + static_cast<double>(first) / kRate);
        lastSound = base + static_cast<double>(last) / kRate;
        samples.insert(samples.end(), spoken.begin(), spoken.end());
        ++truth.sentences;
        silence(0.15 + 0.45 * next());
    }
    silence(0.5);
    for (int16_t& sample : samples)
        sample = static_cast<int16_t>(std::clamp<long>(
            sample + std::lround(noise * 32000 * (next() * 2 - 1)), -32768, 32767));
    WriteWav(path, samples);
    return truth;
}

using Maker = Truth (*)(const std::filesystem::path&, const std::string&, double);

Truth Tones(const std::filesystem::path&, const std::string& path, double noise) {
    return WriteRecording(path, noise);
}

void Accuracy(const std::filesystem::path& dir, Maker make, double noise, const char* label) {
    const std::string wav = (dir / "acc.wav").string(), mp3 = (dir / "acc.mp3").string();
    const Truth truth = make(dir, wav, noise);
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

    Accuracy(dir, Tones, 0, "clean tones");
    Accuracy(dir, Tones, 0.01, "tones over noise at -40 dB");
    Accuracy(dir, WriteSpeech, 0, "espeak-ng speech");
    Accuracy(dir, WriteSpeech, 0.003, "espeak-ng speech over noise at -50 dB");
    Accuracy(dir, WriteSpeech, 0.01, "espeak-ng speech over noise at -40 dB");

    // 60 minutes: a two-minute piece without an info tag, 30 times over.
    const std::string wav = (dir / "piece.wav").string(), piece = (dir / "piece.mp3").string(),
                      hour = (dir / "hour.mp3").string();
    WriteRecording(wav, 0.003);
    Run("lame --quiet -t -b 64 '" + wav + "' '" + piece + "'");
    Run("for i in $(seq 30); do cat '" + piece + "'; done > '" + hour + "'");
    // Alternating runs, best of each: the machine is shared.
    size_t sentences = 0, peakBytes = 0;
    double decode = 1e30, split = 1e30, analyse = 1e30, decodeCpu = 1e30, analyseCpu = 1e30;
    const auto analyseHour = [&] {
        peakBytes = vorel::RecordingProfile::DecodeFile(hour).Peaks.MemoryBytes();
    };
    for (int i = 0; i < 3; ++i) {
        decode = std::min(decode, BestSeconds([&] { DecodeOnly(hour); }, 1));
        split = std::min(split, BestSeconds([&] { sentences = SplitFile(hour); }, 1));
        analyse = std::min(analyse, BestSeconds(analyseHour, 1));
        decodeCpu = std::min(decodeCpu, CpuSeconds([&] { DecodeOnly(hour); }));
        analyseCpu = std::min(analyseCpu, CpuSeconds(analyseHour));
    }
    std::printf("peaks-ratio: %.2f (60 min, peaks %.1f MB at %d Hz; by the clock %.2f)\n",
                analyseCpu / decodeCpu, static_cast<double>(peakBytes) / (1 << 20), kRate,
                analyse / decode);
    std::printf("split-ratio: %.2f (60 min, %zu sentences, decode alone %.2f s)\n", split / decode,
                sentences, decode);

    std::filesystem::remove_all(dir);
    return 0;
}
