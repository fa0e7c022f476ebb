/*
 * Checks the protocol tables: each row of kActions has a unique name and a unique action, NameOf
 * and ActionNamed convert both ways, the table covers every Action up to Upload, and each FileKind
 * travels as its numeric value in decimal.
 */
#include "net/Protocol.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vorel::test {
namespace {

using namespace protocol;

TEST(Protocol, EveryActionHasOneNameAndIsFoundByIt) {
    std::set<std::string_view> names;
    std::set<Action> actions;
    for (const ActionRow& row : kActions) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_TRUE(actions.insert(row.action).second);
        EXPECT_EQ(NameOf(row.action), row.name);
        EXPECT_EQ(ActionNamed(row.name), row.action);
    }
    // This count matches only if the Action values run from 0 with Upload last, so every action
    // needs exactly one row.
    EXPECT_EQ(actions.size(), static_cast<size_t>(Action::Upload) + 1);
    // Lookup is exact: a different case or a trailing space finds nothing.
    for (const std::string_view unknown : {"", "authenticate", "UPLOAD", "UPLOAD2 "})
        EXPECT_EQ(ActionNamed(unknown), std::nullopt) << unknown;
}

TEST(Protocol, FileKindsTravelAsTheirNumbers) {
    EXPECT_EQ(KindId(FileKind::Catalog), "10");
    EXPECT_EQ(KindId(FileKind::Info), "20");
    EXPECT_EQ(KindId(FileKind::Audio), "30");
    for (const FileKind kind : {FileKind::Catalog, FileKind::Info, FileKind::Audio})
        EXPECT_EQ(KindId(kind), std::to_string(static_cast<int>(kind)));
}

} // namespace
} // namespace vorel::test
