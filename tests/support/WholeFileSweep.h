#pragma once

#include "support/PowerCutPlan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace vorel::test {

// Sweeps the power cuts of a save that replaces one value: after each cut
// the value loaded back (load may check more on the way) is the old one or
// the saved one, and the saved one when the save returned. Prints the plan's
// line; false once a cut failed.
template <typename Load, typename Value>
bool SweepOldOrNew(const PowerCutPlan& plan, const std::string& name, const PowerCutStorage& before,
                   const std::function<void(PowerCutStorage&)>& save, const Load& load,
                   const Value& old, const Value& saved) {
    const std::string report =
        plan.Sweep(name, before, save, [&](PowerCutStorage& restarted, bool returned) {
            const auto loaded = load(restarted);
            if (returned)
                EXPECT_EQ(loaded, saved) << "a save that returned was lost";
            else
                EXPECT_TRUE(loaded == old || loaded == saved) << "neither old nor new";
            return !::testing::Test::HasFailure();
        });
    std::printf("%s\n", report.c_str());
    if (!::testing::Test::HasFailure())
        return true;
    ADD_FAILURE() << report;
    return false;
}

// The same for a save that replaces one whole file: its old bytes (or none,
// when it was new) or the saved ones.
inline bool SweepWholeFile(const PowerCutPlan& plan, const std::string& name,
                           const PowerCutStorage& before,
                           const std::function<void(PowerCutStorage&)>& save,
                           const std::function<std::optional<std::string>(PowerCutStorage&)>& read,
                           const std::optional<std::string>& old, const std::string& saved) {
    return SweepOldOrNew(plan, name, before, save, read, old, std::optional<std::string>(saved));
}

} // namespace vorel::test
