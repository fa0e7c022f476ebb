/*
 * Turns pauses into sentence bounds. Pieces takes the speech between PauseFinder's pauses, merges
 * pieces shorter than MinSpeechMs into a neighbour, and cuts pieces longer than MaxSentenceMs at
 * their quietest 100 ms, all in 10-ms frames. Tiled then puts each boundary in the middle of the
 * gap between neighbouring pieces. Split and SplitRange set only the outer bounds: Split widens
 * them by MarginMs within the recording, and SplitRange pins them to its range.
 */
#include "lesson/making/SentenceSplitter.h"

#include "lesson/making/EnergyProfile.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace vorel {

namespace {

// Speech in 10-ms frames: [First, End).
struct Speech {
    size_t First = 0;
    size_t End = 0;
    size_t Length() const { return End - First; }
};

size_t Frames(int64_t ms) {
    // Rounds down and treats negative ms as 0: at 10-ms frames 250 ms is 25 frames and 5 ms is 0.
    return static_cast<size_t>(std::max<int64_t>(ms, 0) * EnergyProfile::kFramesPerSecond / 1000);
}

std::vector<Speech> SpeechBetween(const std::vector<PauseSpan>& pauses, size_t from,
                                  size_t frames) {
    std::vector<Speech> speech;
    for (const PauseSpan& pause : pauses) {
        // A pause starting at from leaves no empty piece. from jumps to each pause's end, so the
        // speech after the last pause runs to frames.
        if (pause.First > from)
            speech.push_back({from, pause.First});
        from = pause.End;
    }
    if (from < frames)
        speech.push_back({from, frames});
    return speech;
}

// Joins pieces shorter than minFrames to the neighbour across the shorter
// pause, shortest piece first.
void JoinTiny(std::vector<Speech>& speech, size_t minFrames) {
    while (speech.size() > 1) {
        auto tiny =
            std::min_element(speech.begin(), speech.end(), [](const Speech& a, const Speech& b) {
                return a.Length() < b.Length();
            });
        // Stops once the shortest piece is long enough or a single piece remains.
        if (tiny->Length() >= minFrames)
            return;
        const size_t i = static_cast<size_t>(tiny - speech.begin());
        const size_t gapBefore =
            i > 0 ? speech[i].First - speech[i - 1].End : std::numeric_limits<size_t>::max();
        const size_t gapAfter = i + 1 < speech.size() ? speech[i + 1].First - speech[i].End
                                                      : std::numeric_limits<size_t>::max();
        const size_t into = gapBefore <= gapAfter ? i - 1 : i + 1;
        // The merged piece spans both and the pause between them, which from then on counts as
        // speech. Example: lengths 50, 10, 80 with gaps 40 and 20 join the 10 to the 80.
        speech[into] = {std::min(speech[into].First, speech[i].First),
                        std::max(speech[into].End, speech[i].End)};
        speech.erase(speech.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// The quietest window of windowFrames inside piece, keeping minFrames of
// speech on each side; none when the piece is too short for that.
std::optional<size_t> DeepestDip(const std::vector<float>& levels, const Speech& piece,
                                 size_t windowFrames, size_t minFrames) {
    // Window starts range from First + minFrames to End - minFrames - windowFrames, so both sides
    // keep minFrames.
    if (piece.Length() < 2 * minFrames + windowFrames)
        return std::nullopt;
    double sum = 0;
    for (size_t k = 0; k < windowFrames; ++k)
        sum += levels[piece.First + minFrames + k];
    double best = sum;
    size_t bestAt = piece.First + minFrames;
    for (size_t at = piece.First + minFrames + 1; at + windowFrames + minFrames <= piece.End;
         ++at) {
        // Slides the window one frame, adding the frame that enters and dropping the one that
        // leaves; strict < keeps the earliest of equal dips.
        sum += levels[at + windowFrames - 1] - levels[at - 1];
        if (sum < best) {
            best = sum;
            bestAt = at;
        }
    }
    return bestAt;
}

// Splits pieces longer than maxFrames at their deepest dip until none is.
std::vector<Speech> SplitLong(const std::vector<Speech>& speech, const std::vector<float>& levels,
                              size_t maxFrames, size_t minFrames) {
    constexpr size_t kDipFrames = 10; // 100 ms
    // With the defaults, 15,000 ms is 1500 frames and keep is max(25, 375) = 375, so no cut lands
    // within 3.75 s of a piece's ends.
    const size_t keep = std::max(minFrames, maxFrames / 4);
    std::vector<Speech> out;
    std::vector<Speech> pending(speech.rbegin(), speech.rend());
    while (!pending.empty()) {
        const Speech piece = pending.back();
        pending.pop_back();
        const std::optional<size_t> dip =
            piece.Length() > maxFrames ? DeepestDip(levels, piece, kDipFrames, keep) : std::nullopt;
        if (!dip) {
            out.push_back(piece);
            continue;
        }
        // The 10 dip frames belong to neither half and act as a pause for Tiled. Pushing the right
        // half first makes the left half come off the stack next, so out stays in time order.
        pending.push_back({*dip + kDipFrames, piece.End});
        pending.push_back({piece.First, *dip});
    }
    return out;
}

} // namespace

namespace {

// The speech pieces of frames [first, end): tiny ones joined, long ones split.
std::vector<Speech> Pieces(const EnergyProfile& profile, const SplitOptions& options, size_t first,
                           size_t end) {
    std::vector<Speech> speech =
        SpeechBetween(PauseFinder::Find(profile, options.MinPauseMs, first, end), first, end);
    // Floors of 1 frame keep zero or negative options from giving a zero minimum or maximum.
    JoinTiny(speech, std::max<size_t>(Frames(options.MinSpeechMs), 1));
    return SplitLong(speech, profile.Levels(), std::max<size_t>(Frames(options.MaxSentenceMs), 1),
                     std::max<size_t>(Frames(options.MinSpeechMs), 1));
}

// Each boundary in the middle of its pause.
std::vector<SentenceSpan> Tiled(const EnergyProfile& profile, const std::vector<Speech>& speech) {
    std::vector<SentenceSpan> sentences(speech.size());
    for (size_t i = 0; i + 1 < speech.size(); ++i) {
        // Example: a piece ending at frame 100 and the next starting at frame 130 share a boundary
        // at frame 115.
        const int64_t boundary = profile.Position((speech[i].End + speech[i + 1].First) / 2);
        sentences[i].End = boundary;
        sentences[i + 1].Start = boundary;
    }
    // The first Start and the last End stay 0 here; both callers set them.
    return sentences;
}

} // namespace

std::vector<SentenceSpan> SentenceSplitter::SplitRange(const EnergyProfile& profile, int64_t start,
                                                       int64_t end, const SplitOptions& options) {
    const std::vector<Speech> speech =
        Pieces(profile, options, profile.FrameAtOrAfter(start), profile.FrameAtOrAfter(end));
    // An empty or reversed range gives no sentences, even when Pieces found speech.
    if (speech.empty() || end <= start)
        return {};
    std::vector<SentenceSpan> sentences = Tiled(profile, speech);
    // The outer bounds are the range's own, with no margin, so the sentences tile [start, end).
    sentences.front().Start = start;
    sentences.back().End = end;
    return sentences;
}

std::vector<SentenceSpan> SentenceSplitter::Split(const EnergyProfile& profile,
                                                  const SplitOptions& options) {
    const std::vector<float>& levels = profile.Levels();
    const std::vector<Speech> speech = Pieces(profile, options, 0, levels.size());
    if (speech.empty())
        return {};

    const size_t margin = Frames(options.MarginMs);
    std::vector<SentenceSpan> sentences = Tiled(profile, speech);
    sentences.front().Start =
        profile.Position(speech.front().First - std::min(speech.front().First, margin));
    sentences.back().End = profile.Position(std::min(speech.back().End + margin, levels.size()));
    return sentences;
}

} // namespace vorel
