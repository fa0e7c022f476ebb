/*
 * Builds synthetic recordings of tones and silences, turns them into an EnergyProfile, and checks
 * that SentenceSplitter, PauseFinder and PauseSnap place their cuts inside the true pauses,
 * whatever the loudness, noise, sample rate or channel count. Profile renders a Piece list to
 * 16-bit samples, and TruePauses gives the gaps those pieces imply. Each case therefore states its
 * expectation in milliseconds and compares it against positions in 100-ns units through kMs. The
 * last tests check the frame arithmetic of EnergyProfile, the splits RecordingProfile gives for
 * decoded MP3 fixtures, and that RecordingProfile throws on files that are no recording.
 */
#include "lesson/making/PauseFinder.h"

#include "foundation/Exception.h"
#include "lesson/making/EnergyProfile.h"
#include "lesson/making/PauseSnap.h"
#include "lesson/making/RecordingProfile.h"
#include "lesson/making/SentenceSplitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace vorel::test {
namespace {

// Positions and durations are counted in 100-ns units, 10,000 to a millisecond: EnergyProfileTest
// below expects frame 100, one second in, at position 10,000,000.
constexpr int64_t kMs = 10'000;

// A piece of a generated recording: a tone (amplitude > 0) or silence.
struct Piece {
    int ms;
    double amplitude;
};

// The defaults give clean mono 16 kHz audio at full level; the cases override only the fields they
// vary, with designated initialisers.
struct Signal {
    int rate = 16000;
    int channels = 1;
    double noise = 0;       // white noise under everything, amplitude
    double syllableDip = 0; // 4 Hz amplitude dips of the tones, 0..1
    double scale = 1;       // the recording's overall loudness
};

// Renders the pieces sample by sample with one running index n, so the tone phase and the dip
// envelope carry on across pieces instead of restarting. Each piece lasts ms * rate / 1000 sample
// frames, truncated, and every frame repeats the same sample on all channels.
EnergyProfile Profile(const std::vector<Piece>& pieces, const Signal& signal) {
    EnergyProfile profile(signal.rate, signal.channels);
    uint32_t seed = 12345;
    std::vector<int16_t> samples;
    int64_t n = 0;
    for (const Piece& piece : pieces) {
        // Widening to int64_t before multiplying keeps ms * rate from overflowing int; at 44.1 kHz
        // that would happen past about 48.7 s.
        const int64_t count = int64_t{piece.ms} * signal.rate / 1000;
        for (int64_t k = 0; k < count; ++k, ++n) {
            const double t = static_cast<double>(n) / signal.rate;
            double value = 0;
            if (piece.amplitude > 0) {
                // The envelope swings between 1 − syllableDip and 1 four times a second. With
                // syllableDip 0.9 the tone sinks to a tenth of its level, which the splitter must
                // not take for a pause.
                const double envelope =
                    1 - signal.syllableDip * (0.5 + 0.5 * std::cos(2 * std::numbers::pi * 4 * t));
                value = piece.amplitude * envelope * std::sin(2 * std::numbers::pi * 300 * t);
            }
            // A linear congruential generator with a fixed seed makes the noise, and so every run,
            // the same. The top 24 bits, scaled to [0, 1) and mapped to [−1, 1), give white noise
            // of the given amplitude.
            seed = seed * 1664525u + 1013904223u;
            value += signal.noise * (static_cast<double>(seed >> 8) / (1 << 24) * 2 - 1);
            // Scale is applied after the noise is added, so a quieter recording also has a lower
            // noise floor. Full scale here is 32000.
            const auto sample = static_cast<int16_t>(std::lround(value * signal.scale * 32000));
            for (int c = 0; c < signal.channels; ++c)
                samples.push_back(sample);
        }
    }
    // Fed in uneven blocks as a decoder would.
    for (size_t at = 0; at < samples.size(); at += 1237)
        profile.Add(std::span(samples).subspan(at, std::min<size_t>(1237, samples.size() - at)));
    // Because 1237 is odd, stereo input reaches Add split between the two samples of a frame.
    // Finish then closes the last, partial frame, which EnergyProfileTest shows still counts as a
    // frame.
    profile.Finish();
    return profile;
}

// The true pauses between tones, in ms: [end of a tone, start of the next).
std::vector<std::pair<int, int>> TruePauses(const std::vector<Piece>& pieces) {
    // Only silence between two tones counts. Silence before the first tone or after the last gives
    // no pause, and adjacent silent pieces merge because lastToneEnd moves only on a tone. For
    // kDialogue this gives (1400, 1900) and (3100, 3450).
    std::vector<std::pair<int, int>> pauses;
    int at = 0;
    int lastToneEnd = -1;
    for (const Piece& piece : pieces) {
        if (piece.amplitude > 0) {
            // The at > lastToneEnd check skips two tones that touch, since they leave no pause.
            if (lastToneEnd >= 0 && at > lastToneEnd)
                pauses.emplace_back(lastToneEnd, at);
            lastToneEnd = at + piece.ms;
        }
        at += piece.ms;
    }
    return pauses;
}

// One splitter scenario: the pieces, how they are rendered, the options handed to Split, and the
// pauses that must hold its boundaries, in order.
struct SplitCase {
    const char* name;
    std::vector<Piece> pieces;
    Signal signal;
    SplitOptions options;
    // Sentence boundaries must fall inside these pauses (ms), one each.
    std::vector<std::pair<int, int>> boundaryPauses;
};

// Three tones over [400, 1400), [1900, 3100) and [3450, 4250) ms, 4650 ms in all, with pauses of
// 500 and 350 ms between them.
const std::vector<Piece> kDialogue = {{400, 0}, {1000, 0.5}, {500, 0}, {1200, 0.5},
                                      {350, 0}, {800, 0.5},  {400, 0}};

TEST(SentenceSplitterTest, SplitsAtPausesWhateverTheLoudness) {
    // At 400 ms the 350 ms pause of kDialogue is dropped and only the 500 ms one is kept.
    SplitOptions longPauses;
    longPauses.MinPauseMs = 400;
    SplitOptions shortPauses;
    shortPauses.MinPauseMs = 150;
    // A 12 s cap is below the 17.3 s of sound in the last case. Neither of that case's 150 ms dips
    // reaches the minimum pause, so the cut must go to the deeper one, true silence over [11150,
    // 11300), rather than the 0.05 amplitude over [7000, 7150).
    SplitOptions shortSentences;
    shortSentences.MaxSentenceMs = 12'000;
    // The expectations pin the default minimum pause: 200 ms is too short, while 350 ms counts. In
    // the click case the 100 ms click at 2000 ms lies 1000 ms after the first tone and 400 ms
    // before the last, so it joins the last sentence and the only boundary falls in [1000, 2000).
    const std::vector<SplitCase> cases = {
        {"loud", kDialogue, {}, {}, TruePauses(kDialogue)},
        {"quiet (-40 dB)", kDialogue, {.scale = 0.01}, {}, TruePauses(kDialogue)},
        {"noisy background", kDialogue, {.noise = 0.01}, {}, TruePauses(kDialogue)},
        {"quiet and noisy stereo 44.1 kHz",
         kDialogue,
         {.rate = 44100, .channels = 2, .noise = 0.02, .scale = 0.05},
         {},
         TruePauses(kDialogue)},
        {"syllable dips are no pauses", kDialogue, {.syllableDip = 0.9}, {}, TruePauses(kDialogue)},
        {"pause shorter than the minimum",
         {{1000, 0.5}, {200, 0}, {1000, 0.5}, {600, 0}, {1000, 0.5}},
         {},
         {},
         {{2200, 2800}}},
        {"a shorter minimum finds it",
         {{1000, 0.5}, {200, 0}, {1000, 0.5}, {600, 0}, {1000, 0.5}},
         {},
         shortPauses,
         {{1000, 1200}, {2200, 2800}}},
        {"a longer minimum skips 350 ms", kDialogue, {}, longPauses, {{1400, 1900}}},
        {"a click joins its closer neighbour",
         {{1000, 0.5}, {1000, 0}, {100, 0.8}, {400, 0}, {1000, 0.5}},
         {},
         {},
         {{1000, 2000}}},
        {"a long stretch splits at its deepest dip",
         {{7000, 0.5}, {150, 0.05}, {4000, 0.5}, {150, 0}, {6000, 0.5}},
         {},
         shortSentences,
         {{11150, 11300}}},
    };
    for (const SplitCase& c : cases) {
        // One loop runs every case, so the trace labels each failure with its case name.
        SCOPED_TRACE(c.name);
        const EnergyProfile profile = Profile(c.pieces, c.signal);
        const std::vector<SentenceSpan> sentences = SentenceSplitter::Split(profile, c.options);
        // This is an ASSERT because the indexing below relies on there being one more sentence
        // than boundaries.
        ASSERT_EQ(sentences.size(), c.boundaryPauses.size() + 1);
        for (size_t i = 0; i + 1 < sentences.size(); ++i) {
            // Sentences tile the recording without gaps, so each end is also the next sentence's
            // start.
            EXPECT_EQ(sentences[i].End, sentences[i + 1].Start);
            EXPECT_GE(sentences[i].End, c.boundaryPauses[i].first * kMs) << i;
            EXPECT_LE(sentences[i].End, c.boundaryPauses[i].second * kMs) << i;
        }
        // The first and the last sentence keep 200 ms of silence (±10 ms)
        // around the speech, within the recording.
        const int firstTone = c.pieces.front().amplitude > 0 ? 0 : c.pieces.front().ms;
        EXPECT_NEAR(static_cast<double>(sentences.front().Start),
                    std::max(firstTone - 200, 0) * double{kMs}, 10.0 * kMs);
        // Only containment in the recording is checked at the end, not the margin.
        EXPECT_LE(sentences.back().End, profile.Duration());
    }
}

TEST(SentenceSplitterTest, UniformRecordings) {
    // Silence, faint noise of amplitude 0.0005 (about 16 sample units) and a profile with no
    // samples at all each give no sentence.
    EXPECT_TRUE(SentenceSplitter::Split(Profile({{2000, 0}}, {})).empty());
    EXPECT_TRUE(SentenceSplitter::Split(Profile({{2000, 0}}, {.noise = 0.0005})).empty());
    EXPECT_TRUE(SentenceSplitter::Split(EnergyProfile(8000, 1)).empty());
    // Sound throughout is one sentence.
    const auto whole = SentenceSplitter::Split(Profile({{3000, 0.5}}, {}));
    ASSERT_EQ(whole.size(), 1u);
    // With no silence around the tone, the 200 ms margin is cut back to the recording, so the
    // sentence spans exactly 0 to 3000 ms.
    EXPECT_EQ(whole[0].Start, 0);
    EXPECT_EQ(whole[0].End, 3000 * kMs);
}

TEST(PauseFinderTest, QuietLevelFollowsTheRecording) {
    // Over a noise floor the quiet level moves with the recording's loudness.
    const EnergyProfile loud = Profile(kDialogue, {.noise = 0.01});
    // Noise and speech are both scaled by 0.03, so the two quiet levels should differ by
    // 20·log10(1/0.03), about 30.5 dB.
    const EnergyProfile quiet = Profile(kDialogue, {.noise = 0.01, .scale = 0.03});
    EXPECT_NEAR(PauseFinder::QuietLevel(loud) - PauseFinder::QuietLevel(quiet),
                -20 * std::log10(0.03), 0.5);
    // Over digital silence it stays 45 dB under loud speech.
    const EnergyProfile clean = Profile(kDialogue, {});
    // 0.5 · 32000 / 32768 / √2 is the RMS of the 0.5-amplitude tone relative to full scale, about
    // −9.2 dB, so the quiet level should be near −54.2 dB.
    EXPECT_NEAR(PauseFinder::QuietLevel(clean),
                20 * std::log10(0.5 * 32000 / 32768 / std::sqrt(2)) - 45, 0.5);
    // Find also returns the silence before the first tone and after the last, not only the pauses
    // between tones.
    const std::vector<PauseSpan> pauses = PauseFinder::Find(loud);
    ASSERT_EQ(pauses.size(), 4u); // lead, two between, tail
    // First and End are frame indices with End exclusive, so the tail pause reaches Frames().
    EXPECT_EQ(pauses.front().First, 0u);
    EXPECT_EQ(pauses.back().End, loud.Frames());
}

struct SnapCase {
    const char* name;
    int startMs, endMs, marginMs;
    int expectStartMs, expectEndMs; // -1: nothing to snap to
};

TEST(PauseSnapTest, SnapsToTheSpeechInside) {
    // Tones over [400, 1400), [1900, 3100), [3450, 4250) ms; quiet and noisy
    // recordings alike.
    const std::vector<SnapCase> cases = {
        {"loose bounds shrink to the speech plus margin", 100, 1800, 100, 300, 1500},
        {"margin never beyond the sentence", 350, 1450, 100, 350, 1450},
        {"no margin", 0, 1800, 0, 400, 1400},
        {"two tones inside keep the pause between", 1500, 4300, 50, 1850, 4300},
        {"a cut tone keeps the cut", 800, 1600, 100, 800, 1500},
        {"silence only", 1450, 1850, 100, -1, -1},
        {"reversed", 2000, 1000, 100, -1, -1},
    };
    // Each case runs on clean full-level audio and on a recording 30 dB quieter with noise. In "a
    // cut tone" the bound at 800 ms lies inside the first tone, so the start stays there while the
    // end moves to 1400 + 100. In "two tones" the margin after 4250 lands exactly on the 4300
    // bound.
    for (const Signal& signal : {Signal{}, Signal{.noise = 0.01, .scale = 0.03}}) {
        const EnergyProfile profile = Profile(kDialogue, signal);
        for (const SnapCase& c : cases) {
            SCOPED_TRACE(c.name);
            const auto snapped =
                PauseSnap::Snap(profile, c.startMs * kMs, c.endMs * kMs, c.marginMs);
            if (c.expectStartMs < 0) {
                EXPECT_FALSE(snapped.has_value());
                continue;
            }
            ASSERT_TRUE(snapped.has_value());
            // The tolerance is ±10 ms, one frame.
            EXPECT_NEAR(static_cast<double>(snapped->Start), c.expectStartMs * double{kMs},
                        10.0 * kMs);
            EXPECT_NEAR(static_cast<double>(snapped->End), c.expectEndMs * double{kMs}, 10.0 * kMs);
        }
    }
}

TEST(EnergyProfileTest, FramesAndPositions) {
    EnergyProfile profile(44100, 2);
    // One second is 100 frames of 10 ms. The 100 extra sample frames plus one lone sample form a
    // 101st, partial frame.
    std::vector<int16_t> samples(2 * 44100 + 2 * 100 + 1, 1000); // 1 s, 100 frames and a half
    profile.Add(samples);
    profile.Finish();
    EXPECT_EQ(profile.Frames(), 101u);
    // Frame 100 starts one second in.
    EXPECT_EQ(profile.Position(100), 10'000'000);
    // Duration counts only whole sample frames, 44,200, at 10^7 units per second; the lone sample
    // adds nothing.
    EXPECT_EQ(profile.Duration(), (44100 + 100) * int64_t{10'000'000} / 44100);
    // A constant 1000 has an RMS of 1000, so the level is 20·log10(1000/32768), about −30.3 dB.
    EXPECT_NEAR(profile.Levels()[0], 20 * std::log10(1000.0 / 32768), 0.01);
}

struct RecordingCase {
    const char* file;
    int64_t durationMs;
    // Where the source's first sample lies in the decoded audio: the 22.05
    // kHz file keeps the encoder's delay (about 1,100 samples), which
    // positions in the decoded audio include.
    double leadMs;
};

TEST(SentenceSplitterTest, SplitsDecodedRecordings) {
    // Both fixtures: tones over [500, 1500), [2100, 3600), [4000, 4700) ms.
    for (const RecordingCase& c : {RecordingCase{"pauses44-mono.mp3", 5200, 0},
                                   RecordingCase{"pauses-quiet.mp3", 5277, 50}}) {
        SCOPED_TRACE(c.file);
        const auto decoded =
            RecordingProfile::DecodeFile(std::string(VOREL_LESSON_FIXTURES) + "/" + c.file);
        EXPECT_NEAR(static_cast<double>(decoded.Duration), c.durationMs * double{kMs}, 30.0 * kMs);
        const auto sentences = SentenceSplitter::Split(decoded.Profile);
        ASSERT_EQ(sentences.size(), 3u);
        // at(ms) moves a position in the source into the decoded audio; for the quiet file, 300 ms
        // becomes 350 ms.
        const auto at = [&](double ms) { return (ms + c.leadMs) * kMs; };
        // The first sentence starts 200 ms before the tone at 500 ms, and the last ends 200 ms
        // after the one ending at 4700 ms. The inner ends only have to fall in the pauses.
        EXPECT_NEAR(static_cast<double>(sentences[0].Start), at(300), 20.0 * kMs);
        EXPECT_GE(static_cast<double>(sentences[0].End), at(1500));
        EXPECT_LE(static_cast<double>(sentences[0].End), at(2100));
        EXPECT_GE(static_cast<double>(sentences[1].End), at(3600));
        EXPECT_LE(static_cast<double>(sentences[1].End), at(4000));
        EXPECT_NEAR(static_cast<double>(sentences[2].End), at(4900), 20.0 * kMs);
    }
}

TEST(RecordingProfileTest, RefusesWhatIsNoRecording) {
    // A shell script and a missing file must both throw Exception rather than yield a profile.
    EXPECT_THROW(
        RecordingProfile::DecodeFile(std::string(VOREL_LESSON_FIXTURES) + "/make-fixtures.sh"),
        Exception);
    EXPECT_THROW(RecordingProfile::DecodeFile("/nonexistent/x.mp3"), Exception);
}

} // namespace
} // namespace vorel::test
