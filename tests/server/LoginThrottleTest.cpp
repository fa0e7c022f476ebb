/*
 * Runs the shared flood check on a login throttle built with these settings.
 */
#include "server/LoginThrottle.h"
#include "ThrottleFlood.h"

#include <gtest/gtest.h>

#include <string>

using namespace vorel;

TEST(LoginThrottleTest, AFloodOfNewKeysEvictsTheOldestAndKeepsALockout) {
    LoginThrottle throttle({3, 1000, 8000, 60'000, 8});
    vorel::test::ExpectAFloodEvictsOnlyTheOldest(throttle);
}
