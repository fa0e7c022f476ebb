/*
 * Builds small database files with the DbTest fixture and compares them byte for byte with
 * committed copies. It then checks that each committed copy opens and, for the edited file, reads
 * back as expected. Each Golden entry pairs a file name with a builder. BuildProgramTables fills
 * the user, configuration and dictation tables. BuildEditedTable forces a page move, then
 * modifies, deletes and drops.
 */
#include "DbTestSupport.h"

#include "accounts/UserSaveClass.h"
#include "dictation/ListenItemObject.h"
#include "objectdb/ConfigObject.h"
#include "objectdb/InMemoryCredentialStore.h"

#include <cstdlib>
#include <functional>

using namespace vorel;
using namespace vorel::test;

// Small database files built here with a fixed clock (every page stamp and
// table creation date is kFixedNow) and compared byte for byte with the
// committed copies. Set VOREL_UPDATE_GOLDEN=1 to rewrite them after a
// deliberate format change.

namespace {

struct Golden {
    const char* name;
    std::function<void(DbTest&, ObjectDBMSClass&)> build;
};

void BuildProgramTables(ObjectDBMSClass& dbms) {
    InMemoryCredentialStore store;
    UserSaveClass users(&store);
    users.AddUser("ann", "kept-elsewhere", true);
    users.AddUser("bob", "", false);
    users.SaveUsers(dbms);

    ConfigObject config;
    auto configSet = dbms.OpenTable(config);
    configSet->Open(false, nullptr);
    // Emptying first leaves exactly one configuration row, whatever the table held before.
    configSet->EmptyTable();
    config.LoopCount = 3;
    configSet->Append(nullptr);

    ListenItemObject item;
    auto items = dbms.OpenTable(item);
    items->Open(false, nullptr);
    item.DictationDate = kFixedNow;
    item.LessonTitle = "Lesson 1";
    item.DictationTitle = "Part A - Sentence 2";
    item.Answers.WriteText("answer-block");
    items->Append(nullptr);
}

void BuildEditedTable(ObjectDBMSClass& dbms) {
    TextRow a(1), b(2);
    auto setA = dbms.OpenTable(a);
    auto setB = dbms.OpenTable(b);
    setA->Open(false, nullptr);
    setB->Open(false, nullptr);
    b.Text = "b";
    setB->Append(nullptr);
    for (int i = 0; i < 70; ++i) { // moves table 1 behind table 2
        // Each row takes 40 + 4 + 50 + 4 = 98 bytes, so 70 rows need 6,860 bytes, more than the
        // 4,096-byte page can hold with table 2 behind it.
        a.Text = std::string(50, static_cast<char>('a' + i % 26));
        a.Number = i;
        setA->Append(nullptr);
    }
    // Row 10 is rewritten in place. Deleting row 20 shifts every later row down by one, which
    // CommittedCopyOpensAndWalks relies on.
    setA->MoveTo(10, true, nullptr);
    a.Text = "modified";
    setA->Modify(nullptr);
    setA->MoveTo(20, true, nullptr);
    setA->Delete(true, nullptr);
    setB->DropTable();
}

const Golden kGoldens[] = {
    {"new.xDB", [](DbTest&, ObjectDBMSClass& dbms) { dbms.Connection().Open(); }},
    {"program.xDB", [](DbTest&, ObjectDBMSClass& dbms) { BuildProgramTables(dbms); }},
    {"edited.xDB", [](DbTest&, ObjectDBMSClass& dbms) { BuildEditedTable(dbms); }},
};

class GoldenFiles : public DbTest, public ::testing::WithParamInterface<Golden> {};

} // namespace

TEST_P(GoldenFiles, BuiltFileMatchesTheCommittedCopyByteForByte) {
    GetParam().build(*this, *dbms);
    // Destroying the manager before reading means the compared bytes are what it left on disk.
    dbms.reset();
    const std::string golden = std::string(VOREL_OBJECTDB_GOLDEN_DIR) + "/" + GetParam().name;
    const char* update = std::getenv("VOREL_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the committed copy. The comparison that follows then reads
    // that same file back.
    if (update != nullptr && std::string(update) == "1")
        WriteAll(golden, Bytes());
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    const auto expected = ReadAll(golden);
    const auto actual = Bytes();
    // Sizes are compared first so the byte loop stays in range. The loop stops at the first
    // difference and reports its offset.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_EQ(actual[i], expected[i]) << "first difference at offset " << i;
}

TEST_P(GoldenFiles, CommittedCopyOpensAndWalks) {
    const std::string golden = std::string(VOREL_OBJECTDB_GOLDEN_DIR) + "/" + GetParam().name;
    std::filesystem::copy_file(golden, path, std::filesystem::copy_options::overwrite_existing);
    Reopen();
    EXPECT_NO_THROW(dbms->Connection().Open());
    // 70 rows minus one deleted leaves 69. Index 20 now holds what was row 21, whose letter is 'a'
    // + 21.
    if (std::string(GetParam().name) == "edited.xDB") {
        const auto texts = Texts(1);
        ASSERT_EQ(texts.size(), 69u);
        EXPECT_EQ(texts[10], "modified");
        EXPECT_EQ(texts[20], std::string(50, static_cast<char>('a' + 21 % 26)));
    }
}

// Test names drop the extension, so "new.xDB" becomes "new", because parameter names may not
// contain dots.
INSTANTIATE_TEST_SUITE_P(Files, GoldenFiles, ::testing::ValuesIn(kGoldens),
                         [](const ::testing::TestParamInfo<Golden>& p) {
                             std::string name = p.param.name;
                             return name.substr(0, name.find('.'));
                         });
