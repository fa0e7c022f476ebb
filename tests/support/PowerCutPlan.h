#pragma once

#include "support/PowerCutStorage.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorel::test {

// Which power cuts a sweep tries. By default a sample of the cut points of
// each save, from a seed taken from the clock and printed, so that a failure
// reproduces with VOREL_POWER_CUT_SEED=<seed>; VOREL_POWER_CUT=all tries
// every cut point (the longer local run).
class PowerCutPlan {
public:
    static constexpr int kSampledPoints = 24;
    static constexpr int kTearsPerPoint = 8;
    static constexpr int kTearsPerPointEverywhere = 32;

    static PowerCutPlan FromEnvironment();

    bool Everywhere() const { return everywhere_; }
    uint64_t Seed() const { return seed_; }
    int TearsPerPoint() const { return everywhere_ ? kTearsPerPointEverywhere : kTearsPerPoint; }
    // The moments to cut a save of total changing operations at: every one,
    // or a sample that always holds 0 and total (the save returned).
    std::vector<int64_t> CutPoints(int64_t total, const std::string& save) const;
    // The seed of one cut.
    uint64_t CutSeed(const std::string& save, int64_t point, int tear) const;
    // One line for the test log: the seed and what was tried.
    std::string Describe(const std::string& save, size_t points,
                         const PowerCutStorage::Tally& tally) const;

    // Runs save on copies of before, cut at each of the plan's points, and
    // hands every restart to check with whether save returned; check
    // returns false to stop. Returns the Describe line. save raises on
    // failure.
    std::string Sweep(const std::string& name, const PowerCutStorage& before,
                      const std::function<void(PowerCutStorage&)>& save,
                      const std::function<bool(PowerCutStorage&, bool)>& check) const;

private:
    bool everywhere_ = false;
    uint64_t seed_ = 0;
};

} // namespace vorel::test
