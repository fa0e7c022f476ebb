#include "accounts/RecoveryQuestionsStore.h"
#include "objectdb/FileConnectionClass.h"
#include "objectdb/ObjectDBMSClass.h"
#include "support/DatabaseOnStorage.h"
#include "support/WholeFileSweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace vorel::test {
namespace {

// A power cut at any moment of a save, with what was not flushed kept,
// dropped or torn, leaves the old questions or the new ones, and never
// loses another user's row.
TEST(RecoveryQuestionsStore, PowerCutLeavesTheOldOrTheNewQuestions) {
    const PowerCutPlan plan = PowerCutPlan::FromEnvironment();
    const auto open = [](PowerCutStorage& files) { return DatabaseOnStorage(files); };
    const RecoveryQuestionsStore::Texts other{"o1", "o2", "o3"};
    const RecoveryQuestionsStore::Texts old{"q1", "q2", ""};
    const RecoveryQuestionsStore::Texts saved{"n1", "", "n3"};
    PowerCutStorage before;
    {
        auto manager = open(before);
        RecoveryQuestionsStore(*manager).Save("other", other);
        RecoveryQuestionsStore(*manager).Save("ann", old);
    }
    before.Settle();
    SweepOldOrNew(
        plan, "recovery_questions", before,
        [&](PowerCutStorage& files) { RecoveryQuestionsStore(*open(files)).Save("ann", saved); },
        [&](PowerCutStorage& restarted) {
            auto manager = open(restarted);
            RecoveryQuestionsStore store(*manager);
            EXPECT_EQ(store.Load("other"), other);
            return store.Load("ann");
        },
        old, saved);
}

} // namespace
} // namespace vorel::test
