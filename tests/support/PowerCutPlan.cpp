/*
 * Picks the cut points of a power-cut sweep and the seed of each simulated restart, all derived
 * from one run-wide seed so that a run repeats. FromEnvironment reads the mode and the seed, and
 * CutPoints and CutSeed both mix that seed with the save's name. Sweep runs the save once uncut to
 * count its operations. It then reruns the save on a fresh copy stopped at each point and checks
 * several torn restarts of each.
 */
#include "support/PowerCutPlan.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <random>
#include <set>

namespace vorel::test {

namespace {

// Packs both halves of seed, the low 32 bits of the name's hash, both halves of a and the low half
// of b into a seed sequence and returns its first draw, so equal inputs give equal results.
uint64_t Mix(uint64_t seed, const std::string& text, int64_t a, int64_t b) {
    std::seed_seq sequence{static_cast<uint32_t>(seed),
                           static_cast<uint32_t>(seed >> 32),
                           static_cast<uint32_t>(std::hash<std::string>{}(text)),
                           static_cast<uint32_t>(a),
                           static_cast<uint32_t>(a >> 32),
                           static_cast<uint32_t>(b)};
    std::mt19937_64 random(sequence);
    return random();
}

} // namespace

PowerCutPlan PowerCutPlan::FromEnvironment() {
    PowerCutPlan plan;
    const char* mode = std::getenv("VOREL_POWER_CUT");
    plan.everywhere_ = mode && std::string(mode) == "all";
    // One seed for the whole run, so that one number repeats it.
    static const uint64_t seed = [] {
        if (const char* given = std::getenv("VOREL_POWER_CUT_SEED"); given && *given)
            return static_cast<uint64_t>(std::strtoull(given, nullptr, 10));
        return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) %
               1000000007u;
    }();
    plan.seed_ = seed;
    return plan;
}

std::vector<int64_t> PowerCutPlan::CutPoints(int64_t total, const std::string& save) const {
    std::vector<int64_t> points;
    // Up to total 23 every point is tried: total 10 gives 0 through 10.
    if (everywhere_ || total + 1 <= kSampledPoints) {
        for (int64_t point = 0; point <= total; ++point)
            points.push_back(point);
        return points;
    }
    // The set drops repeated draws, so the loop runs until it holds 24 distinct points; here total
    // + 1 exceeds 24, so enough exist, and the points come out ascending.
    std::set<int64_t> chosen{0, total};
    // A b of -1 keeps this stream apart from the cut seeds, whose tears count up from 0.
    std::mt19937_64 random(Mix(seed_, save, total, -1));
    while (static_cast<int>(chosen.size()) < kSampledPoints)
        chosen.insert(static_cast<int64_t>(random() % static_cast<uint64_t>(total + 1)));
    return {chosen.begin(), chosen.end()};
}

uint64_t PowerCutPlan::CutSeed(const std::string& save, int64_t point, int tear) const {
    return Mix(seed_, save, point, tear);
}

std::string PowerCutPlan::Describe(const std::string& save, size_t points,
                                   const PowerCutStorage::Tally& tally) const {
    return "power cut " + save + ": " + std::to_string(points) + " cut points, " +
           std::to_string(tally.cuts) + " cuts; unflushed writes kept " +
           std::to_string(tally.keptWrites) + ", dropped " + std::to_string(tally.droppedWrites) +
           ", torn " + std::to_string(tally.tornWrites) + "; folder entries kept " +
           std::to_string(tally.keptEntries) + ", lost " + std::to_string(tally.lostEntries) +
           (everywhere_ ? " (every point" : " (sampled") +
           ", VOREL_POWER_CUT_SEED=" + std::to_string(seed_) + ")";
}

std::string PowerCutPlan::Sweep(const std::string& name, const PowerCutStorage& before,
                                const std::function<void(PowerCutStorage&)>& save,
                                const std::function<bool(PowerCutStorage&, bool)>& check) const {
    // The uncut run works on its own copy, leaving before untouched for every later point.
    PowerCutStorage healthy = before.Copy();
    save(healthy);
    const int64_t total = healthy.Operations();
    PowerCutStorage::Tally tally;
    const auto points = CutPoints(total, name);
    for (const int64_t point : points) {
        PowerCutStorage files = before.Copy();
        files.StopAfter(point);
        bool returned = true;
        // A save that throws on the stopped storage is reported to check as not returned.
        try {
            save(files);
        } catch (const std::exception&) {
            returned = false;
        }
        // Each tear restarts the same stopped files with its own seed; the first failing check
        // ends the sweep with the point, the tear and the tally so far.
        for (int tear = 0; tear < TearsPerPoint(); ++tear) {
            PowerCutStorage restarted = files.PowerCut(CutSeed(name, point, tear), &tally);
            if (!check(restarted, returned))
                return "stopped at the cut after " + std::to_string(point) + " of " +
                       std::to_string(total) + ", tear " + std::to_string(tear) + "; " +
                       Describe(name, points.size(), tally);
        }
    }
    return Describe(name, points.size(), tally);
}

} // namespace vorel::test
