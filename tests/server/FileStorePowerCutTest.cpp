// The server's file store under power cuts: files/<kind>/<id>.z holds the old
// or the new file at every cut, and a file whose write returned survives.
#include "server/SqliteStore.h"
#include "support/PowerCutPlan.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

namespace vorel::test {
namespace {

using FileKind = ServerStore::FileKind;

TEST(FileStorePowerCut, PutFileLeavesTheOldOrTheNewFile) {
    const PowerCutPlan plan = PowerCutPlan::FromEnvironment();
    // The database is a real file; the cuts apply to the file store only.
    TempDir dir;
    const auto data = dir.Path() / "data";
    const std::string saved(3000, 'n');
    for (const std::optional<std::string>& old :
         {std::optional<std::string>{}, std::optional<std::string>(std::string(700, 'o'))}) {
        PowerCutStorage before;
        if (old)
            SqliteStore(data, before).PutFile(FileKind::Info, 7, *old);
        before.Settle();
        const std::string report = plan.Sweep(
            old ? "server_replace" : "server_new", before,
            [&](PowerCutStorage& files) {
                SqliteStore(data, files).PutFile(FileKind::Info, 7, saved);
            },
            [&](PowerCutStorage& restarted, bool returned) {
                const auto contents = SqliteStore(data, restarted).ReadFile(FileKind::Info, 7);
                if (returned)
                    EXPECT_EQ(contents, saved) << "a file whose write returned was lost";
                else
                    EXPECT_TRUE(contents == old || contents == saved) << "neither old nor new";
                return !::testing::Test::HasFailure();
            });
        std::printf("%s\n", report.c_str());
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << report;
            return;
        }
    }
}

} // namespace
} // namespace vorel::test
