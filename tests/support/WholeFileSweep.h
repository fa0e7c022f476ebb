#pragma once

#include "support/PowerCutPlan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace vorel::test {

// Sweeps the power cuts of a save that replaces one whole file: after each
// cut the file read back holds its old bytes (or none, when it was new) or
// the saved ones, and the saved ones when the save returned. Prints the
// plan's line; false once a cut failed.
inline bool SweepWholeFile(const PowerCutPlan& plan, const std::string& name,
                           const PowerCutStorage& before,
                           const std::function<void(PowerCutStorage&)>& save,
                           const std::function<std::optional<std::string>(PowerCutStorage&)>& read,
                           const std::optional<std::string>& old, const std::string& saved) {
    const std::string report =
        plan.Sweep(name, before, save, [&](PowerCutStorage& restarted, bool returned) {
            const auto contents = read(restarted);
            if (returned)
                EXPECT_EQ(contents, saved) << "a save that returned was lost";
            else
                EXPECT_TRUE(contents == old || contents == saved) << "neither old nor new";
            return !::testing::Test::HasFailure();
        });
    std::printf("%s\n", report.c_str());
    if (!::testing::Test::HasFailure())
        return true;
    ADD_FAILURE() << report;
    return false;
}

} // namespace vorel::test
