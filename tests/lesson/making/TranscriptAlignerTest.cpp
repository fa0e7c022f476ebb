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

std::string Fixture(const std::string& name) {
    return std::string(VOREL_LESSON_FIXTURES) + "/" + name;
}

// The spoken sentences of the speech fixtures, as their script speaks them.
const std::vector<std::string> kSpoken = {
    "Good morning, everyone.",
    "Today we are going to talk about the weather in spring.",
    "It rains a lot.",
    "Many people carry an umbrella when they leave home in the morning, just in case.",
    "Do you like the rain?",
    "I prefer sunny days.",
    "When I was a child, my grandmother lived in a small house by the river, and every summer we "
    "visited her, swam in the cold water, and ate fresh bread from the village baker.",
};

std::vector<std::pair<int, int>> TrueBounds(const std::string& recording) {
    return SpokenBounds(Fixture(recording + ".mp3"));
}

const RecordingProfile::Result& Decoded(const std::string& recording) {
    static std::map<std::string, RecordingProfile::Result> cache;
    auto found = cache.find(recording);
    if (found == cache.end())
        found = cache.emplace(recording, RecordingProfile::DecodeFile(Fixture(recording + ".mp3")))
                    .first;
    return found->second;
}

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
    std::pair<size_t, size_t> spoken = {0, SIZE_MAX};
};

// A boundary in a pause lies within it; one where two sentences touch lies
// within this distance of the touch.
constexpr int kPauseToleranceMs = 30;
constexpr int kTouchToleranceMs = 120;

TEST(TranscriptAlignerTest, FindsEveryBoundaryWhateverThePauses) {
    const std::vector<std::string> first5(kSpoken.begin(), kSpoken.begin() + 5);
    std::vector<std::string> joined = kSpoken;
    joined[2] = "It rains a lot; many people carry an umbrella when they leave home in the "
                "morning, just in case.";
    joined.erase(joined.begin() + 3);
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
        ASSERT_GE(truth.size(), c.junctions.size() + 1);
        const int64_t start = c.rangeMs.first * kMs;
        const int64_t end =
            c.rangeMs.second > 0 ? c.rangeMs.second * kMs : decoded.Profile.Duration();
        const AlignResult result = TranscriptAligner::Align(
            decoded.Profile, start, end, Transcript(c.text), {.MinPauseMs = c.minPauseMs});
        EXPECT_EQ(result.InOrder, c.inOrder);
        ASSERT_EQ(result.Cues.size(), c.text.size());
        for (size_t i = 0; i < result.Cues.size(); ++i) {
            EXPECT_EQ(result.Cues[i].Foreign, c.text[i]);
            if (i + 1 < result.Cues.size()) {
                EXPECT_EQ(result.Cues[i].End, result.Cues[i + 1].Start);
            }
        }
        for (size_t i = 0; i < c.junctions.size(); ++i) {
            const size_t s = c.junctions[i];
            const int pauseFrom = truth[s].second, pauseTo = truth[s + 1].first;
            const int tolerance = pauseTo > pauseFrom ? kPauseToleranceMs : kTouchToleranceMs;
            const double at = static_cast<double>(result.Cues[i].End) / kMs;
            EXPECT_GE(at, pauseFrom - tolerance) << "boundary " << i;
            EXPECT_LE(at, pauseTo + tolerance) << "boundary " << i;
        }
        // Speech is kept whole: 200 ms of silence before the first and after
        // the last sentence, within the range.
        const auto& firstSpoken = truth[c.spoken.first];
        const auto& lastSpoken = truth[std::min(c.spoken.second, truth.size() - 1)];
        EXPECT_NEAR(static_cast<double>(result.Cues.front().Start) / kMs,
                    std::max(firstSpoken.first - 200, c.rangeMs.first), 80);
        EXPECT_NEAR(static_cast<double>(result.Cues.back().End) / kMs,
                    c.rangeMs.second > 0 ? std::min(lastSpoken.second + 200, c.rangeMs.second)
                                         : lastSpoken.second + 200,
                    80);
        EXPECT_GE(result.Cues.front().Start, start);
        EXPECT_LE(result.Cues.back().End, end);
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
    const std::vector<std::pair<const char*, double>> cases = {
        {"", 0},
        {"Hi, you!", 5},
        {"In 1990.", 2 + 12},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", 4},        // two Han characters
        {"\xE3\x81\x82\xE3\x81\x84 ok", 4 + 2}, // two kana and a word
        {"caf\xC3\xA9 \xE2\x80\x94 \xE2\x80\x9Cno\xE2\x80\x9D", 6},
    };
    for (const auto& [text, length] : cases)
        EXPECT_DOUBLE_EQ(TranscriptAligner::SpokenLength(text), length) << text;
}

} // namespace
} // namespace vorel::test
