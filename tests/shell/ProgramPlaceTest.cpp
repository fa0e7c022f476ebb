/*
 * Checks how ProgramPlace chooses the data folder and whether the program updates itself. A
 * parameterised table gives ProgramPlace::Choose a fixed program folder together with writability,
 * XDG_DATA_HOME and HOME values, and compares all three resulting fields. Two further tests call
 * ForProgramDirectory on real temporary folders, with XDG_DATA_HOME set through ScopedEnvironment,
 * to see which folders are created and with what permissions.
 */
#include "shell/ProgramPlace.h"

#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

using namespace vorel;

namespace {

// name becomes the test's name; writable, xdgDataHome and home are the inputs; dataDirectory and
// selfUpdating are the expected results. An empty string is how the table gives a variable without
// a value.
struct PlaceCase {
    const char* name;
    bool writable;
    const char* xdgDataHome;
    const char* home;
    const char* dataDirectory;
    bool selfUpdating;
};

class ProgramPlaceChoice : public testing::TestWithParam<PlaceCase> {};

} // namespace

TEST_P(ProgramPlaceChoice, DataFolderAndUpdates) {
    const PlaceCase& c = GetParam();
    // The program folder is always "/opt/prog", so the first check only confirms that it is passed
    // through unchanged.
    const ProgramPlace place = ProgramPlace::Choose("/opt/prog", c.writable, c.xdgDataHome, c.home);
    EXPECT_EQ(place.programDirectory, "/opt/prog");
    EXPECT_EQ(place.dataDirectory, c.dataDirectory);
    EXPECT_EQ(place.selfUpdating, c.selfUpdating);
}

// Traced through the rows: a writable folder keeps its data beside the program and updates itself;
// otherwise an absolute XDG_DATA_HOME gives "/x/data/vorel"; an empty or relative one falls back
// to HOME plus ".local/share/vorel"; with no HOME either, the data stays in the program folder,
// without updates. The name lambda makes each row's name the test suffix, so names may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramPlaceChoice,
    testing::Values(
        // A folder the user writes to keeps today's behaviour, whatever XDG says.
        PlaceCase{"WritableFolder", true, "/x/data", "/home/u", "/opt/prog", true},
        PlaceCase{"InstalledWithXdgDataHome", false, "/x/data", "/home/u", "/x/data/vorel", false},
        PlaceCase{"InstalledWithoutXdgDataHome", false, "", "/home/u", "/home/u/.local/share/vorel",
                  false},
        PlaceCase{"RelativeXdgDataHomeIsIgnored", false, "rel/data", "/home/u",
                  "/home/u/.local/share/vorel", false},
        PlaceCase{"InstalledWithoutAnyHome", false, "", "", "/opt/prog", false}),
    [](const testing::TestParamInfo<PlaceCase>& param) { return std::string(param.param.name); });

TEST(ProgramPlace, WritableProgramFolderKeepsItsDataBesideTheProgram) {
    test::TempDir programDir, dataHome;
    test::ScopedEnvironment xdg("XDG_DATA_HOME", dataHome.Path().string());
    const ProgramPlace place = ProgramPlace::ForProgramDirectory(programDir.Path().string());
    EXPECT_TRUE(place.selfUpdating);
    EXPECT_EQ(place.dataDirectory, programDir.Path().string());
    // Choosing the program folder must not create anything under XDG_DATA_HOME.
    EXPECT_FALSE(std::filesystem::exists(dataHome.Path() / "vorel"));
}

// A folder that cannot be written (here: one that does not exist, which also
// works for root) makes a private data folder in XDG_DATA_HOME.
TEST(ProgramPlace, UnwritableProgramFolderGetsAPrivateDataFolder) {
    test::TempDir programDir, dataHome;
    // "deeper" does not exist yet, so the test also shows that missing parent folders are created.
    test::ScopedEnvironment xdg("XDG_DATA_HOME", (dataHome.Path() / "deeper").string());
    const ProgramPlace place =
        ProgramPlace::ForProgramDirectory((programDir.Path() / "missing").string());
    EXPECT_FALSE(place.selfUpdating);
    const auto data = dataHome.Path() / "deeper" / "vorel";
    EXPECT_EQ(place.dataDirectory, data.string());
    ASSERT_TRUE(std::filesystem::is_directory(data));
    // Masking with perms::all and comparing with owner_all requires mode 0700 exactly; a folder
    // made with 0755, for example, would fail.
    EXPECT_EQ(std::filesystem::status(data).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}
