// The tables every program links, as the registry holds them. The test
// program links every library that can hold a table (vorel_link_every_table).
#include "objectdb/TableRegistry.h"
#include "foundation/TextCodec.h"
#include "objectdb/BaseObjectClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

using namespace vorel;

namespace {

struct KnownTable {
    const char* classId;
    const char* caption;
};

// The identifiers name the tables in every database file written so far: a
// changed one loses its table's rows. A new table is listed here as it is
// added; its identifier is settled from then on.
constexpr KnownTable kKnownTables[] = {
    {"{D1AC25C5-C41C-4926-B1D7-71760E406C56}", "文件数据库系统页"},
    {"{82B1FE2C-4978-4517-801B-B9749112EDAD}", "文件数据库分配表页"},
    {"{9F4C3FAC-213C-446C-8D02-9E5DF0780314}", "本地用户表"},
    {"{53921832-DBA0-4488-BF51-63DD13B3F51C}", "配置信息表"},
    {"{D6B6622C-4513-4488-B3C4-D41C136F9964}", "听写记录表"},
    {"{70869A71-6FB7-4594-983F-928F24C1A6C6}", "练习设置表"},
    {"{DC58237F-C76A-4B58-9D3C-E55E6087BC5D}", "上次课程表"},
    {"{9977A78F-0CD7-407D-A780-E0855860A06D}", "密码问题表"},
    {"{3C1F7E52-9A4B-4D6E-8B21-5F0A7C9D2E84}", "复习队列表"},
};

} // namespace

TEST(TableRegistry, NoTwoTablesShareAnIdentifier) {
    std::map<std::string, std::string> captionOf;
    for (const TableEntry* table : TableRegistry::Tables()) {
        const auto [where, added] =
            captionOf.emplace(table->ClassID.ToString(), std::string(table->Caption));
        EXPECT_TRUE(added) << where->first << " names both " << where->second << " and "
                           << table->Caption;
    }
}

TEST(TableRegistry, KnownTablesKeepTheirIdentifiersAndCaptions) {
    for (const KnownTable& known : kKnownTables) {
        SCOPED_TRACE(known.caption);
        const TableEntry* table = TableRegistry::Find(Guid::Parse(known.classId).value());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->Caption, known.caption);
    }
    std::string unlisted;
    for (const TableEntry* table : TableRegistry::Tables())
        if (std::none_of(std::begin(kKnownTables), std::end(kKnownTables), [&](const auto& known) {
                return table->ClassID.ToString() == known.classId;
            }))
            unlisted.append(" ").append(table->Caption);
    EXPECT_EQ(unlisted, "") << "tables without a pinned identifier";
}

// The row object a table makes is of that table: a copied registration that
// names another table's row class shows here.
TEST(TableRegistry, EachTableMakesRowsOfItself) {
    for (const TableEntry* table : TableRegistry::Tables()) {
        SCOPED_TRACE(std::string(table->Caption));
        ASSERT_NE(table->MakeRow, nullptr);
        const auto row = table->MakeRow();
        EXPECT_EQ(row->ClassID(), table->ClassID);
        EXPECT_EQ(row->Caption(), Local(table->Caption));
    }
}
