#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vorel::test {

// Either throttle, with {3 free failures, ..., a table of 8 keys}: a flood
// of new keys evicts the oldest entries only, never a victim's lockout or a
// recent key's count. afterFlood checks more once the flood is in.
template <typename Throttle>
void ExpectAFloodEvictsOnlyTheOldest(
    Throttle& throttle, const std::function<void()>& afterFlood = [] {}) {
    for (int i = 0; i < 3; ++i)
        throttle.Failed("victim", 0);
    ASSERT_GT(throttle.WaitFor("victim", 0), 0);
    // Far more distinct keys than the table holds, each failing once.
    for (int i = 1; i <= 100; ++i)
        throttle.Failed("flood" + std::to_string(i), i);
    EXPECT_GT(throttle.WaitFor("victim", 101), 0);
    afterFlood();
    // Recent keys keep their count through the next evictions.
    throttle.Failed("recent", 101);
    throttle.Failed("recent", 101);
    for (int i = 0; i < 3; ++i)
        throttle.Failed("late" + std::to_string(i), 102);
    throttle.Failed("recent", 103);
    EXPECT_GT(throttle.WaitFor("recent", 103), 0);
    // An early flood key was evicted: its next failure counts as the first.
    throttle.Failed("flood1", 104);
    throttle.Failed("flood1", 104);
    EXPECT_EQ(throttle.WaitFor("flood1", 104), 0);
    EXPECT_GT(throttle.WaitFor("victim", 104), 0);
}

} // namespace vorel::test
