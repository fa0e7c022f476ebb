#include "server/HashBudget.h"

#include <gtest/gtest.h>

#include <string>

using namespace vorel;

TEST(HashBudgetTest, ABurstThenASteadyRateSuccessesIncluded) {
    HashBudget budget({.burst = 3, .perMinute = 2});
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(budget.Take("alice", 0)) << i;
    EXPECT_FALSE(budget.Allows("alice", 0));
    EXPECT_FALSE(budget.Take("alice", 0));
    EXPECT_TRUE(budget.Allows("bob", 0)); // keys are apart
    // Two a minute: one after 30 s, and never more than the burst.
    EXPECT_FALSE(budget.Take("alice", 29'999));
    EXPECT_TRUE(budget.Take("alice", 30'000));
    EXPECT_FALSE(budget.Take("alice", 30'000));
    budget.GiveBack("alice", 30'000);
    EXPECT_TRUE(budget.Take("alice", 30'000));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(budget.Take("alice", 3'600'000)) << i;
    EXPECT_FALSE(budget.Take("alice", 3'600'000));
}

TEST(HashBudgetTest, AFloodOfNewKeysForgetsWholeBudgetsBeforeSpentOnes) {
    HashBudget budget({.burst = 2, .perMinute = 1, .maxKeys = 8});
    EXPECT_TRUE(budget.Take("victim", 0));
    EXPECT_TRUE(budget.Take("victim", 0));
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(budget.Take("flood" + std::to_string(i), 1)) << i;
    // The spent budget is still remembered; a flood key's half-spent one
    // may have been forgotten (a new key starts whole).
    EXPECT_FALSE(budget.Allows("victim", 1));
}
