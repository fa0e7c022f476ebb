#include "server/StoredThrottle.h"
#include "ServerTestSupport.h"
#include "ThrottleFlood.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace vorel;
using namespace vorel::test;

namespace {

// The throttle's counts in a real store of either kind; a second store
// object on the same data stands for another server process.
class StoredThrottleTest : public ::testing::TestWithParam<StoreKind> {
protected:
    std::unique_ptr<ServerStore> Open() {
        if (GetParam() == StoreKind::Sqlite)
            return std::make_unique<SqliteStore>(dir.Path() / "data");
        if (database.empty())
            database = PgTestCluster::Shared().NewDatabase();
        return std::make_unique<PgStore>(database);
    }

    TempDir dir;
    std::string database;
};

TEST_P(StoredThrottleTest, AFloodOfNewKeysEvictsTheOldestAndKeepsALockout) {
    const auto store = Open();
    StoredThrottle throttle(*store, "name", {3, 1000, 8000, 60'000, 8});
    ExpectAFloodEvictsOnlyTheOldest(throttle, [&] { EXPECT_LE(store->CountStrikes("name"), 9); });
}

TEST_P(StoredThrottleTest, CountsHoldAcrossStoreObjectsAndScopes) {
    const LoginThrottle::Settings rules{2, 1000, 8000, 60'000};
    const auto first = Open();
    StoredThrottle names(*first, "name", rules);
    names.Failed("alice", 0);
    {
        // Another process counts the second failure of the same name.
        const auto second = Open();
        StoredThrottle elsewhere(*second, "name", rules);
        EXPECT_EQ(elsewhere.WaitFor("alice", 0), 0);
        elsewhere.Failed("alice", 10);
        EXPECT_EQ(elsewhere.WaitFor("alice", 10), 1000);
    }
    EXPECT_EQ(names.WaitFor("alice", 10), 1000);
    EXPECT_EQ(names.WaitFor("alice", 510), 500);
    EXPECT_EQ(names.WaitFor("alice", 1010), 0);
    // The same key in another throttle is counted apart.
    StoredThrottle addresses(*first, "address", rules);
    EXPECT_EQ(addresses.WaitFor("alice", 10), 0);
    // The delay doubles with each further failure, up to the greatest.
    struct Step {
        int64_t at;
        int64_t wait;
    };
    for (const Step step :
         {Step{1010, 2000}, Step{3010, 4000}, Step{7010, 8000}, Step{15010, 8000}}) {
        names.Failed("alice", step.at);
        EXPECT_EQ(names.WaitFor("alice", step.at), step.wait) << step.at;
    }
    // Failures long ago are forgotten; a success clears the count at once.
    names.Failed("alice", 200'000);
    EXPECT_EQ(names.WaitFor("alice", 200'000), 0);
    names.Failed("alice", 200'001);
    ASSERT_GT(names.WaitFor("alice", 200'001), 0);
    names.Succeeded("alice");
    EXPECT_EQ(names.WaitFor("alice", 200'001), 0);
    EXPECT_FALSE(first->FindStrikes("name", "alice"));
}

INSTANTIATE_TEST_SUITE_P(Stores, StoredThrottleTest, BothStores(), StoreName);

} // namespace
