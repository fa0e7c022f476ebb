// The server's file store under power cuts: files/<kind>/<id>.z holds the old
// or the new file at every cut, and a file whose write returned survives.
#include "server/SqliteStore.h"
#include "support/PowerCutPlan.h"
#include "support/TempDir.h"
#include "support/WholeFileSweep.h"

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
        if (!SweepWholeFile(
                plan, old ? "server_replace" : "server_new", before,
                [&](PowerCutStorage& files) {
                    SqliteStore(data, files).PutFile(FileKind::Info, 7, saved);
                },
                [&](PowerCutStorage& restarted) {
                    return SqliteStore(data, restarted).ReadFile(FileKind::Info, 7);
                },
                old, saved))
            return;
    }
}

} // namespace
} // namespace vorel::test
