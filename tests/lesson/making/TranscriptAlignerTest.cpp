/*
 * Tests TranscriptAligner::Align, which cuts a range of a recording into one cue per transcript
 * sentence, on decoded speech fixtures and on synthetic tone recordings. Each case compares the
 * cue boundaries with the fixture's true sentence bounds or with the tone layout, and checks the
 * InOrder flag Align reports. It also checks that the first and last cue keep 200 ms of silence
 * around the speech, within the range. Inputs that cannot be aligned must throw, and SpokenLength
 * is checked on mixed text.
 */
#include "lesson/making/TranscriptAligner.h"

#include "LessonChecks.h"
#include "foundation/Exception.h"
#include "lesson/making/EnergyProfile.h"
#include "lesson/making/RecordingProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace vorel::test {
namespace {

constexpr int64_t kMs = 10'000;
// The script the speech fixtures say, one string per sentence.
const std::vector<std::string>& kSpoken = SpokenScript();

// Gives the true start and end of each spoken sentence in the fixture, in ms.
std::vector<std::pair<int, int>> TrueBounds(const std::string& recording) {
    return SpokenBounds(LessonFixture(recording + ".mp3"));
}

// Each MP3 is decoded once per test program. The static map keeps results across tests, and the
// returned references stay valid because std::map never moves its nodes on insertion.
const RecordingProfile::Result& Decoded(const std::string& recording) {
    static std::map<std::string, RecordingProfile::Result> cache;
    auto found = cache.find(recording);
    if (found == cache.end())
        found =
            cache
                .emplace(recording, RecordingProfile::DecodeFile(LessonFixture(recording + ".mp3")))
                .first;
    return found->second;
}

// Builds foreign text only; translations stay empty.
std::vector<TranscriptSentence> Transcript(const std::vector<std::string>& foreign) {
    std::vector<TranscriptSentence> sentences;
    for (const std::string& text : foreign)
        sentences.push_back({text, ""});
    return sentences;
}

struct AlignCase {
    const char* name;
    const char* recording;
    std::vector<std::string> text;
    int64_t minPauseMs;
    // Junctions of the recording's true sentences the boundaries must find,
    // by the index of the sentence before each.
    std::vector<size_t> junctions;
    bool inOrder;
    // The range aligned, ms (0, 0: the whole recording), and the true
    // sentences in it.
    std::pair<int, int> rangeMs = {0, 0};
    // A second index of SIZE_MAX means the recording's last sentence, once clamped to truth.size()
    // − 1 below.
    std::pair<size_t, size_t> spoken = {0, SIZE_MAX};
};

// A boundary in a pause lies within it; one where two sentences touch lies
// within this distance of the touch.
constexpr int kPauseToleranceMs = 30;
constexpr int kTouchToleranceMs = 120;

TEST(TranscriptAlignerTest, FindsEveryBoundaryWhateverThePauses) {
    const std::vector<std::string> first5(kSpoken.begin(), kSpoken.begin() + 5);
    std::vector<std::string> joined = kSpoken;
    // Sentences 2 and 3 become one and 3 is removed. The junction after true sentence 2 is then no
    // boundary, and the third boundary must find the junction after 3.
    joined[2] = "It rains a lot; many people carry an umbrella when they leave home in the "
                "morning, just in case.";
    joined.erase(joined.begin() + 3);
    // Junctions count from the recording's first sentence, even in the range cases, so {1, 2} are
    // the ends of true sentences 1 and 2. spoken names the true sentences inside the range. "One
    // sentence for all" has no junction, so only its ends are checked.
    const std::vector<AlignCase> cases = {
        {"one piece per sentence", "speech-dialogue", kSpoken, 300, {0, 1, 2, 3, 4, 5}, true},
        {"one pause missing", "speech-no-pause", first5, 300, {0, 1, 2, 3}, false},
        {"one extra pause", "speech-dialogue", joined, 300, {0, 1, 3, 4, 5}, false},
        {"short pauses inside long sentences",
         "speech-dialogue",
         kSpoken,
         150,
         {0, 1, 2, 3, 4, 5},
         false},
        {"a paragraph's range without a pause inside",
         "speech-no-pause",
         {kSpoken[1], kSpoken[2], kSpoken[3]},
         300,
         {1, 2},
         false,
         {2143, 11627},
         {1, 3}},
        {"a paragraph's range, one piece per sentence",
         "speech-dialogue",
         {kSpoken[2], kSpoken[3], kSpoken[4]},
         300,
         {2, 3},
         true,
         {5800, 14000},
         {2, 4}},
        {"one sentence for all", "speech-dialogue", {"Everything."}, 300, {}, false},
    };
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& decoded = Decoded(c.recording);
        const auto truth = TrueBounds(c.recording);
        // truth must reach past the last junction checked, since truth[s + 1] is read.
        ASSERT_GE(truth.size(), c.junctions.size() + 1);
        const int64_t start = c.rangeMs.first * kMs;
        const int64_t end =
            c.rangeMs.second > 0 ? c.rangeMs.second * kMs : decoded.Profile.Duration();
        const AlignResult result = TranscriptAligner::Align(
            decoded.Profile, start, end, Transcript(c.text), {.MinPauseMs = c.minPauseMs});
        EXPECT_EQ(result.InOrder, c.inOrder);
        // This is an ASSERT: there must be one cue per sentence, in the text's order, before the
        // cues are indexed.
        ASSERT_EQ(result.Cues.size(), c.text.size());
        for (size_t i = 0; i < result.Cues.size(); ++i) {
            EXPECT_EQ(result.Cues[i].Foreign, c.text[i]);
            if (i + 1 < result.Cues.size()) {
                EXPECT_EQ(result.Cues[i].End, result.Cues[i + 1].Start);
            }
        }
        for (size_t i = 0; i < c.junctions.size(); ++i) {
            const size_t s = c.junctions[i];
            // Cue i's end is checked against junction s, between the end of true sentence s and
            // the start of s + 1.
            const int pauseFrom = truth[s].second, pauseTo = truth[s + 1].first;
            // For example, if a sentence ends at 2000 and the next starts at 2300, the end must
            // lie in [1970, 2330]. If the next starts at 2000, it must lie in [1880, 2120].
            const int tolerance = pauseTo > pauseFrom ? kPauseToleranceMs : kTouchToleranceMs;
            const double at = static_cast<double>(result.Cues[i].End) / kMs;
            EXPECT_GE(at, pauseFrom - tolerance) << "boundary " << i;
            EXPECT_LE(at, pauseTo + tolerance) << "boundary " << i;
        }
        // Speech is kept whole: 200 ms of silence before the first and after
        // the last sentence, within the range.
        const auto& firstSpoken = truth[c.spoken.first];
        const auto& lastSpoken = truth[std::min(c.spoken.second, truth.size() - 1)];
        // The expected start is 200 ms before the first spoken sentence, but never before the
        // range start, within ±80 ms. The end is checked the same way after the last.
        EXPECT_NEAR(static_cast<double>(result.Cues.front().Start) / kMs,
                    std::max(firstSpoken.first - 200, c.rangeMs.first), 80);
        EXPECT_NEAR(static_cast<double>(result.Cues.back().End) / kMs,
                    c.rangeMs.second > 0 ? std::min(lastSpoken.second + 200, c.rangeMs.second)
                                         : lastSpoken.second + 200,
                    80);
        // Whatever the tolerance, no cue may leave the range.
        EXPECT_GE(result.Cues.front().Start, start);
        EXPECT_LE(result.Cues.back().End, end);
    }
}

// A recording of tones (speech stand-ins, amplitude > 0) and silences.
struct Piece {
    int ms;
    double amplitude;
};

// Makes mono 16 kHz tones at 250 Hz, with noise from the same LCG, seeded with 99. The noise is
// added before scaling, so both shrink together. The whole recording goes to Add in one block.
EnergyProfile Tones(const std::vector<Piece>& pieces, double scale, double noise) {
    constexpr int kRate = 16000;
    EnergyProfile profile(kRate, 1);
    std::vector<int16_t> samples;
    uint32_t seed = 99;
    for (const Piece& piece : pieces)
        for (int k = 0; k < piece.ms * kRate / 1000; ++k) {
            // Time comes from samples.size(), so the sine phase runs on across pieces.
            const double t = static_cast<double>(samples.size()) / kRate;
            seed = seed * 1664525u + 1013904223u;
            const double value = piece.amplitude * std::sin(2 * std::numbers::pi * 250 * t) +
                                 noise * (static_cast<double>(seed >> 8) / (1 << 24) * 2 - 1);
            samples.push_back(static_cast<int16_t>(std::lround(value * scale * 32000)));
        }
    profile.Add(samples);
    profile.Finish();
    return profile;
}

// A sentence whose text takes as long to say as ms of tone: a letter per 80 ms.
TranscriptSentence Said(int ms) {
    // For example, 1200 ms gives 15 letters and a period, and 2400 ms gives 30.
    return {std::string(static_cast<size_t>(ms / 80), 'a') + ".", ""};
}

struct ToneCase {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<int> sentenceMs; // the text's sentences by their spoken length
    // Where each boundary must lie, ms.
    std::vector<std::pair<int, int>> boundaries;
    bool inOrder;
};

TEST(TranscriptAlignerTest, AlignsTonesLoudOrQuiet) {
    // The first layout has tones over [300, 1500), [2000, 4400) and [4850, 5650) ms. When the 450
    // ms pause is cut to 120 ms, the boundary must still land in it but InOrder turns false. A
    // 2800 ms sentence covering two tones and the 400 ms pause between them passes that pause over
    // for [4800, 5250). The 60 ms click at 1850 ms is 350 ms after the first tone and 600 ms
    // before the second, so it joins the first.
    const std::vector<ToneCase> cases = {
        {"a pause after each sentence",
         {{300, 0}, {1200, 0.5}, {500, 0}, {2400, 0.5}, {450, 0}, {800, 0.5}, {300, 0}},
         {1200, 2400, 800},
         {{1500, 2000}, {4400, 4850}},
         true},
        {"a pause too short to count",
         {{300, 0}, {1200, 0.5}, {500, 0}, {2400, 0.5}, {120, 0}, {800, 0.5}, {300, 0}},
         {1200, 2400, 800},
         {{1500, 2000}, {4400, 4520}},
         false},
        {"a pause inside a sentence",
         {{300, 0},
          {1200, 0.5},
          {500, 0},
          {1000, 0.5},
          {400, 0},
          {1400, 0.5},
          {450, 0},
          {800, 0.5},
          {300, 0}},
         {1200, 2800, 800},
         {{1500, 2000}, {4800, 5250}},
         false},
        {"a click in a pause joins its closer neighbour",
         {{300, 0}, {1200, 0.5}, {350, 0}, {60, 0.9}, {600, 0}, {2400, 0.5}, {300, 0}},
         {1200, 2400},
         {{1910, 2510}},
         true},
    };
    for (const ToneCase& c : cases)
        for (const auto& [scale, noise] : {std::pair{1.0, 0.0}, std::pair{0.01, 0.02}}) {
            SCOPED_TRACE(std::string(c.name) + (scale < 1 ? " (quiet, noisy)" : " (loud)"));
            const EnergyProfile profile = Tones(c.pieces, scale, noise);
            std::vector<TranscriptSentence> text;
            for (int ms : c.sentenceMs)
                text.push_back(Said(ms));
            const AlignResult result =
                TranscriptAligner::Align(profile, 0, profile.Duration(), text);
            EXPECT_EQ(result.InOrder, c.inOrder);
            ASSERT_EQ(result.Cues.size(), c.boundaries.size() + 1);
            for (size_t i = 0; i < c.boundaries.size(); ++i) {
                // Boundaries may lie up to 20 ms outside their expected range.
                EXPECT_GE(result.Cues[i].End, (c.boundaries[i].first - 20) * kMs) << i;
                EXPECT_LE(result.Cues[i].End, (c.boundaries[i].second + 20) * kMs) << i;
            }
        }
}

TEST(TranscriptAlignerTest, RefusesWhatCannotBeAligned) {
    const auto& decoded = Decoded("speech-dialogue");
    const int64_t duration = decoded.Profile.Duration();
    const std::vector<std::string> many(200, "Yes.");
    struct Refusal {
        const char* name;
        std::vector<std::string> text;
        int64_t start, end;
    };
    // The range from 0 to 300 ms holds no speech, and 5000 to 5000 ms is empty. 200 sentences must
    // also fail within 2.5 s.
    const std::vector<Refusal> refusals = {
        {"no sentence", {}, 0, duration},
        {"silence only", kSpoken, 0, 300 * kMs},
        {"an empty range", kSpoken, 5000 * kMs, 5000 * kMs},
        {"far more sentences than places to cut", many, 0, 2500 * kMs},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_THROW(TranscriptAligner::Align(decoded.Profile, r.start, r.end, Transcript(r.text)),
                     Exception);
    }
}

TEST(TranscriptAlignerTest, SpokenLengthCountsWhatIsSaid) {
    // A Latin letter counts 1 and punctuation 0, while a Han character or a kana counts 2. 1990
    // and 10:30 count 12 each, and 1 counts 3. Text before a colon is dropped for "Tom", "Mrs. Li"
    // and 男, but kept for "Note 1", for a four-word phrase and for a colon between digits.
    const std::vector<std::pair<const char*, double>> cases = {
        {"", 0},
        {"Hi, you!", 5},
        {"In 1990.", 2 + 12},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", 4},        // two Han characters
        {"\xE3\x81\x82\xE3\x81\x84 ok", 4 + 2}, // two kana and a word
        {"caf\xC3\xA9 \xE2\x80\x94 \xE2\x80\x9Cno\xE2\x80\x9D", 6},
        {"Tom: Hi!", 2},
        {"Mrs. Li: Hi!", 2},
        {"\xE7\x94\xB7\xEF\xBC\x9A"
         "Hi!",
         2}, // 男：
        {"Meet at 10:30.", 6 + 12},
        {"Note 1: go.", 4 + 3 + 2},
        {"One two three four: go.", 15 + 2},
        {":Hi", 2},
    };
    for (const auto& [text, length] : cases)
        EXPECT_DOUBLE_EQ(TranscriptAligner::SpokenLength(text), length) << text;
}

} // namespace
} // namespace vorel::test
