#include "lesson/making/TranscriptAligner.h"

#include "foundation/Exception.h"
#include "foundation/TextCodec.h"
#include "lesson/making/EnergyProfile.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

namespace vorel {

namespace {

constexpr size_t kDipFrames = 10;       // a dip is the mean level of 100 ms
constexpr size_t kDipSpacing = 30;      // dips at least 300 ms apart
constexpr size_t kMinSpeechFrames = 25; // on each side of a dip; shorter pieces join
// A sentence may reach over this many places to cut, so that a long
// recording stays linear in its length.
constexpr size_t kMaxSpan = 96;
// Spoken length of a sentence beyond its letters (its stress and pitch).
constexpr double kSentenceLetters = 3;
// How far speech of the same text may run from its share: 20 % plus 100 ms.
constexpr double kRateSpread = 0.2;
constexpr double kSpreadFrames = 10;
// Passing over a pause costs kPassCost[0] and up to kPassCost[1] more as it
// grows to kLongPauseFrames: beyond that every pause is as sure a sentence
// end as another. Cutting at a dip costs kDipCost[0] and up to kDipCost[1]
// more the shallower it is.
constexpr double kPassCost[2] = {1, 4};
constexpr double kLongPauseFrames = 50;
constexpr double kDipCost[2] = {2, 6};

struct Piece {
    size_t First = 0;
    size_t End = 0;
};

// A place to cut: the middle of a pause or of a dip, in frames.
struct Cut {
    size_t At = 0;
    size_t SpeechBefore = 0; // speech frames of the range before At
    bool Pause = false;
    double Cost = 0; // a pause: passing over it; a dip: cutting there
};

std::vector<Piece> SpeechIn(const EnergyProfile& profile, size_t first, size_t end,
                            int64_t minPauseMs) {
    std::vector<Piece> pieces;
    size_t from = first;
    for (const PauseSpan& pause : PauseFinder::Find(profile, minPauseMs)) {
        if (pause.End <= from)
            continue;
        if (pause.First >= end)
            break;
        if (pause.First > from)
            pieces.push_back({from, pause.First});
        from = pause.End;
    }
    if (from < end)
        pieces.push_back({from, end});
    // A click or a breath is no sentence: it joins the neighbour across the
    // shorter pause.
    for (size_t i = 0; i < pieces.size() && pieces.size() > 1;) {
        if (pieces[i].End - pieces[i].First >= kMinSpeechFrames) {
            ++i;
            continue;
        }
        const size_t before = i > 0 ? pieces[i].First - pieces[i - 1].End : SIZE_MAX;
        const size_t after = i + 1 < pieces.size() ? pieces[i + 1].First - pieces[i].End : SIZE_MAX;
        const size_t into = before <= after ? i - 1 : i + 1;
        pieces[into] = {std::min(pieces[into].First, pieces[i].First),
                        std::max(pieces[into].End, pieces[i].End)};
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
        i = 0;
    }
    return pieces;
}

float SpeechLevel(const std::vector<float>& levels, float quiet) {
    std::vector<float> loud;
    for (float level : levels)
        if (level >= quiet)
            loud.push_back(level);
    if (loud.empty())
        return quiet;
    const auto at = static_cast<size_t>(0.95 * static_cast<double>(loud.size() - 1));
    std::nth_element(loud.begin(), loud.begin() + static_cast<std::ptrdiff_t>(at), loud.end());
    return loud[at];
}

// The quiet dips inside a piece: 100-ms windows quieter than any other
// within kDipSpacing, with their cost.
void AddDips(const std::vector<float>& levels, const Piece& piece, float quiet, float speech,
             size_t speechBefore, std::vector<Cut>& cuts) {
    if (piece.End - piece.First < 2 * kMinSpeechFrames + kDipFrames)
        return;
    const size_t first = piece.First + kMinSpeechFrames;
    const size_t last = piece.End - kMinSpeechFrames - kDipFrames; // window starts
    std::vector<double> mean(last - first + 1);
    double sum = 0;
    for (size_t k = 0; k < kDipFrames; ++k)
        sum += levels[first + k];
    for (size_t at = first; at <= last; ++at) {
        if (at > first)
            sum += levels[at + kDipFrames - 1] - levels[at - 1];
        mean[at - first] = sum / kDipFrames;
    }
    const double range = std::max(1.0f, speech - quiet);
    for (size_t i = 0; i < mean.size(); ++i) {
        const size_t from = i >= kDipSpacing ? i - kDipSpacing : 0;
        const size_t to = std::min(mean.size(), i + kDipSpacing + 1);
        const bool lowest = std::all_of(mean.begin() + static_cast<std::ptrdiff_t>(from),
                                        mean.begin() + static_cast<std::ptrdiff_t>(to),
                                        [&](double m) { return m >= mean[i]; }) &&
                            (i == 0 || mean[i - 1] > mean[i]);
        const double depth = (speech - mean[i]) / range; // 1: as quiet as a pause
        if (!lowest || depth < 0.3)
            continue;
        const size_t at = first + i + kDipFrames / 2;
        cuts.push_back({at, speechBefore + (at - piece.First), false,
                        kDipCost[0] + kDipCost[1] * (1 - std::min(depth, 1.0))});
    }
}

struct Plan {
    std::vector<Cut> Cuts; // the places to cut, in order
    size_t Speech = 0;     // speech frames in all
};

Plan Places(const EnergyProfile& profile, const std::vector<Piece>& pieces) {
    const std::vector<float>& levels = profile.Levels();
    const float quiet = PauseFinder::QuietLevel(profile);
    const float speech = SpeechLevel(levels, quiet);
    Plan plan;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            const double pause = static_cast<double>(pieces[i].First - pieces[i - 1].End);
            plan.Cuts.push_back(
                {(pieces[i - 1].End + pieces[i].First) / 2, plan.Speech, true,
                 kPassCost[0] + kPassCost[1] * std::min(pause / kLongPauseFrames, 1.0)});
        }
        AddDips(levels, pieces[i], quiet, speech, plan.Speech, plan.Cuts);
        plan.Speech += pieces[i].End - pieces[i].First;
    }
    return plan;
}

// Cuts chosen for the sentences by dynamic programming over the places
// (place 0 is the speech's start, place k the cut k-1, the last place its
// end): the least cost of the first i+1 sentences with sentence i ending at
// place k. A sentence ends within band speech frames of where its text's
// share puts it, so memory and time grow with the recording, not its square.
class Chooser {
public:
    Chooser(const Plan& plan, const std::vector<double>& weights)
        : plan_(plan), weights_(weights), places_(plan.Cuts.size() + 2) {
        passed_.assign(places_, 0);
        for (size_t k = 2; k < places_; ++k)
            passed_[k] = passed_[k - 1] + (plan.Cuts[k - 2].Pause ? plan.Cuts[k - 2].Cost : 0);
        for (double weight : weights)
            total_ += weight;
    }

    // None when no choice fits within band.
    std::optional<std::vector<size_t>> Run(size_t band) {
        const size_t n = weights_.size();
        rows_.assign(n, {});
        double before = 0;
        size_t cells = 0;
        for (size_t i = 0; i < n; ++i) {
            before += weights_[i];
            const auto [first, end] = Window(i, before, band);
            rows_[i].First = first;
            cells += end - first;
        }
        if (cells > kMaxCells)
            throw Exception(Local("文本和录音太长，无法一次对齐：请分段导入"));
        before = 0;
        for (size_t i = 0; i < n; ++i) {
            before += weights_[i];
            const auto [first, end] = Window(i, before, band);
            Row& row = rows_[i];
            row.Best.assign(end - first, kNone);
            row.From.assign(end - first, 0);
            for (size_t k = first; k < end; ++k)
                Relax(i, k);
        }
        const Row& last = rows_.back();
        if (last.Best.empty() || last.Best.back() == kNone)
            return std::nullopt;
        std::vector<size_t> chosen(n - 1);
        size_t k = places_ - 1;
        for (size_t i = n - 1; i > 0; --i) {
            k = rows_[i].From[k - rows_[i].First];
            chosen[i - 1] = k - 1;
        }
        return chosen;
    }

private:
    static constexpr float kNone = std::numeric_limits<float>::infinity();
    // Cells of the table at most (8 bytes each): an hour of speech and its
    // thousand sentences take a few million.
    static constexpr size_t kMaxCells = size_t{24} << 20;

    struct Row {
        size_t First = 0; // place of Best[0]
        std::vector<float> Best;
        std::vector<uint32_t> From;
    };

    size_t SpeechAt(size_t k) const {
        return k == 0 ? 0 : k == places_ - 1 ? plan_.Speech : plan_.Cuts[k - 1].SpeechBefore;
    }

    // The first place in [low, high) whose speech before it is above limit
    // (or at least limit when inclusive); speech grows with the place.
    size_t FirstAbove(size_t low, size_t high, double limit, bool inclusive) const {
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            const auto speech = static_cast<double>(SpeechAt(mid));
            if (inclusive ? speech >= limit : speech > limit)
                high = mid;
            else
                low = mid + 1;
        }
        return low;
    }

    // The places [first, end) sentence i may end at: a cut of its own for
    // every sentence before and after it, within band of where the text's
    // share puts its end.
    std::pair<size_t, size_t> Window(size_t i, double before, size_t band) const {
        const size_t n = weights_.size();
        if (i + 1 == n)
            return {places_ - 1, places_};
        const size_t low = i + 1;
        const size_t high = places_ - (n - 1 - i);
        const double expected = static_cast<double>(plan_.Speech) * before / total_;
        const auto reach = static_cast<double>(band);
        const size_t first = FirstAbove(low, high, expected - reach, true);
        const size_t end = FirstAbove(first, high, expected + reach, false);
        return {first, end};
    }

    void Relax(size_t i, size_t k) {
        const double expected = static_cast<double>(plan_.Speech) * weights_[i] / total_;
        const double spread = kRateSpread * expected + kSpreadFrames;
        const bool last = k == places_ - 1;
        const double cutCost = last || plan_.Cuts[k - 1].Pause ? 0 : plan_.Cuts[k - 1].Cost;
        Row& row = rows_[i];
        const auto consider = [&](size_t j, double previous) {
            const double miss =
                (static_cast<double>(SpeechAt(k) - SpeechAt(j)) - expected) / spread;
            // Pauses strictly between j and k are passed over.
            const double cost = previous + miss * miss + (passed_[k] - passed_[j + 1]) + cutCost;
            if (cost < row.Best[k - row.First]) {
                row.Best[k - row.First] = static_cast<float>(cost);
                row.From[k - row.First] = static_cast<uint32_t>(j);
            }
        };
        if (i == 0) {
            if (k <= kMaxSpan)
                consider(0, 0);
            return;
        }
        const Row& previous = rows_[i - 1];
        const size_t jFirst = std::max(previous.First, k > kMaxSpan ? k - kMaxSpan : 0);
        const size_t jEnd = std::min(previous.First + previous.Best.size(), k);
        for (size_t j = jFirst; j < jEnd; ++j)
            if (previous.Best[j - previous.First] != kNone)
                consider(j, previous.Best[j - previous.First]);
    }

    const Plan& plan_;
    const std::vector<double>& weights_;
    size_t places_;
    double total_ = 0;
    std::vector<double> passed_;
    std::vector<Row> rows_;
};

std::vector<size_t> Choose(const Plan& plan, const std::vector<double>& weights) {
    if (plan.Cuts.size() + 1 < weights.size())
        throw Exception(Local("文本的句子比录音中的语音多得多，无法对齐"));
    Chooser chooser(plan, weights);
    // Within 30 s or an eighth of the speech of the text's share; then anywhere.
    for (size_t band : {std::max<size_t>(3000, plan.Speech / 8), plan.Speech + 1})
        if (auto chosen = chooser.Run(band))
            return *chosen;
    throw Exception(Local("文本与录音对不上：找不到合适的断句位置"));
}

// "Tom: Hello." or "A：你好": the speaker's name is read by nobody. A name
// is up to three words of letters before the colon.
std::string_view WithoutSpeaker(std::string_view utf8) {
    constexpr size_t kMaxName = 40;
    constexpr std::string_view kWideColon = "\xEF\xBC\x9A";
    const size_t colon = std::min(utf8.find(':'), utf8.find(kWideColon));
    if (colon == 0 || colon == std::string_view::npos || colon > kMaxName)
        return utf8;
    const std::string_view name = utf8.substr(0, colon);
    int words = 1;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == ' ')
            words += i > 0 && name[i - 1] != ' ' ? 1 : 0;
        else if (c < 0x80 && !std::isalpha(c) && c != '.' && c != '\'' && c != '-')
            return utf8; // "at 10:30" or "Note 1:" is text
    }
    if (words > 3)
        return utf8;
    return utf8.substr(colon + (utf8[colon] == ':' ? 1 : kWideColon.size()));
}

} // namespace

double TranscriptAligner::SpokenLength(std::string_view utf8) {
    utf8 = WithoutSpeaker(utf8);
    double length = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto size = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < size;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, size, c);
        if (c < 0)
            continue;
        if (u_isdigit(c)) {
            length += 3;
        } else if (u_isalpha(c)) {
            UErrorCode status = U_ZERO_ERROR;
            const UScriptCode script = uscript_getScript(c, &status);
            const bool syllable = script == USCRIPT_HAN || script == USCRIPT_HIRAGANA ||
                                  script == USCRIPT_KATAKANA || script == USCRIPT_HANGUL;
            length += syllable ? 2 : 1;
        }
    }
    return length;
}

AlignResult TranscriptAligner::Align(const EnergyProfile& profile, int64_t start, int64_t end,
                                     std::span<const TranscriptSentence> sentences,
                                     const AlignOptions& options) {
    if (sentences.empty())
        throw Exception(Local("文本中没有句子"));
    const size_t first = profile.FrameAtOrAfter(start);
    const size_t last = std::min(profile.FrameAtOrAfter(end), profile.Frames());
    const std::vector<Piece> pieces =
        SpeechIn(profile, first, std::max(first, last), options.MinPauseMs);
    if (pieces.empty())
        throw Exception(Local("录音的这一段中没有语音"));

    AlignResult result;
    result.Pieces = static_cast<int>(pieces.size());
    std::vector<size_t> bounds; // frames between sentences
    if (pieces.size() == sentences.size()) {
        result.InOrder = true;
        for (size_t i = 0; i + 1 < pieces.size(); ++i)
            bounds.push_back((pieces[i].End + pieces[i + 1].First) / 2);
    } else {
        const Plan plan = Places(profile, pieces);
        std::vector<double> weights;
        for (const TranscriptSentence& sentence : sentences)
            weights.push_back(
                SpokenLength(sentence.Foreign.empty() ? sentence.Chinese : sentence.Foreign) +
                kSentenceLetters);
        for (size_t cut : Choose(plan, weights))
            bounds.push_back(plan.Cuts[cut].At);
    }

    const auto margin =
        static_cast<size_t>(options.MarginMs * EnergyProfile::kFramesPerSecond / 1000);
    std::vector<int64_t> times;
    times.push_back(std::max(
        start,
        profile.Position(pieces.front().First - std::min(pieces.front().First - first, margin))));
    for (size_t bound : bounds)
        times.push_back(profile.Position(bound));
    times.push_back(profile.Position(std::min(pieces.back().End + margin, last)));
    for (size_t i = 0; i < sentences.size(); ++i)
        result.Cues.push_back({times[i], times[i + 1], sentences[i].Foreign, sentences[i].Chinese,
                               static_cast<int>(i + 1)});
    return result;
}

} // namespace vorel
