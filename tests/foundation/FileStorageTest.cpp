// The storages under the program's saves: the real files, and the power-cut
// double the crash tests rely on (a double that lost nothing would make
// every sweep pass).
#include "foundation/FileReplacement.h"
#include "foundation/PosixFileStorage.h"
#include "support/PowerCutStorage.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vorel::test {
namespace {

// Opens with creation allowed, cuts the file to zero, then writes, so the name ends up holding
// exactly these bytes. The ASSERTs only leave this helper, not the calling test.
void Put(FileStorage& storage, const std::string& name, const std::string& bytes) {
    auto file = storage.Open(name, true);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Truncate(0));
    ASSERT_TRUE(file->WriteAt(0, bytes.data(), static_cast<int32_t>(bytes.size())));
}

// What a name holds after each of many cuts.
std::set<std::optional<std::string>> Outcomes(const PowerCutStorage& storage,
                                              const std::string& name) {
    // Each of the 200 seeds picks a different way the power cut can fall, and the set collects
    // every distinct result. A missing file shows up as an empty optional.
    std::set<std::optional<std::string>> seen;
    for (uint64_t seed = 0; seed < 200; ++seed)
        seen.insert(storage.PowerCut(seed).Contents(name));
    return seen;
}

TEST(PosixFileStorage, RenameReplacesAndFoldersFlush) {
    TempDir dir;
    PosixFileStorage files;
    Put(files, dir.File("a"), "new");
    Put(files, dir.File("b"), "old");
    // The data is flushed before the rename, so the rename moves durable bytes, and flushing b's
    // folder then makes the new entry durable.
    EXPECT_TRUE(files.Open(dir.File("a"), false)->Sync());
    EXPECT_TRUE(files.Rename(dir.File("a"), dir.File("b")));
    EXPECT_TRUE(files.SyncFolderOf(dir.File("b")));
    EXPECT_FALSE(files.Exists(dir.File("a")));
    char bytes[3];
    EXPECT_EQ(files.Open(dir.File("b"), false)->ReadAt(0, bytes, 3), 3);
    EXPECT_EQ(std::string(bytes, 3), "new");
    EXPECT_FALSE(files.Rename(dir.File("missing"), dir.File("b")));
    // Removing a name that does not exist counts as success, while renaming from one fails.
    EXPECT_TRUE(files.Remove(dir.File("missing")));
    EXPECT_FALSE(files.SyncFolderOf(dir.File("no-folder/x")));
}

// The names in the folder, in order.
std::vector<std::string> Entries(const TempDir& dir) {
    // directory_iterator gives no set order, so the names are sorted to compare them as a plain
    // vector.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A new file never goes through whatever holds its name: a file, a link to
// one, a link to nowhere (which must not create its target).
TEST(PosixFileStorage, CreateNewTakesOnlyAFreeName) {
    TempDir dir;
    PosixFileStorage files;
    Put(files, dir.File("file"), "file's bytes");
    std::filesystem::create_symlink(dir.File("file"), dir.File("link"));
    std::filesystem::create_symlink(dir.File("nowhere"), dir.File("dangling"));
    // Each taken name must fail with EEXIST. CreateNew must not follow a link to an existing file,
    // nor create the missing target of a dangling one.
    for (const char* taken : {"file", "link", "dangling"}) {
        errno = 0;
        EXPECT_EQ(files.CreateNew(dir.File(taken)), nullptr) << taken;
        EXPECT_EQ(errno, EEXIST) << taken;
    }
    EXPECT_EQ(ReadAll(dir.File("file")), "file's bytes");
    EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
    auto fresh = files.CreateNew(dir.File("fresh"));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->WriteAt(0, "x", 1));
    struct stat info {};
    // lstat inspects the new name itself rather than anything it could point to. A zero for mode &
    // 077 means neither group nor others have any permission.
    ASSERT_EQ(::lstat(dir.File("fresh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "not private to the user";
}

TEST(FileReplacement, ReplacesTheFileAndLeavesNoTemporary) {
    TempDir dir;
    PosixFileStorage files;
    Put(files, dir.File("f"), "a much longer old content");
    ASSERT_TRUE(FileReplacement::Replace(files, dir.File("f"), dir.File("f.tmp"), "new"));
    // A size of 3 shows the old, longer content was replaced as a whole rather than overwritten
    // from the front. The folder listing shows the temporary name is gone.
    EXPECT_EQ(files.Open(dir.File("f"), false)->Size(), 3);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"f"});
    // A temporary that cannot be created leaves the target alone.
    EXPECT_FALSE(FileReplacement::Replace(files, dir.File("f"), dir.File("none/f.tmp"), "x"));
    EXPECT_EQ(files.Open(dir.File("f"), false)->Size(), 3);
}

TEST(PowerCutStorage, UnflushedWritesAreKeptDroppedOrTorn) {
    PowerCutStorage storage;
    const std::string old(2048, 'o');
    const std::string fresh(2048, 'n');
    Put(storage, "d/f", old);
    // Settle makes everything written so far durable, so the old content is the baseline a cut can
    // fall back to.
    storage.Settle();
    Put(storage, "d/f", fresh);
    const auto seen = Outcomes(storage, "d/f");
    EXPECT_TRUE(seen.count(old)) << "never dropped";
    EXPECT_TRUE(seen.count(fresh)) << "never kept";
    // Besides all-old and all-new, at least one mixed result must occur. The sizes check below
    // shows a cut only ever tears on sector boundaries.
    EXPECT_GT(seen.size(), 2u) << "never torn";
    for (const auto& contents : seen) {
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->size() % PowerCutStorage::kSectorSize, 0u);
    }
    // After Sync, every cut must keep the new content.
    ASSERT_TRUE(storage.Open("d/f", false)->Sync());
    EXPECT_EQ(Outcomes(storage, "d/f"), (std::set<std::optional<std::string>>{fresh}));
}

TEST(PowerCutStorage, FolderEntriesLastOnlyOnceTheFolderIsFlushed) {
    struct Case {
        const char* name;
        void (*change)(PowerCutStorage&);
        // Each case changes the folder entry for "d/f". Before Settle it holds `before`, and after
        // the change it holds `after`, with an empty optional meaning no file.
        std::optional<std::string> before, after; // what "d/f" holds
    };
    const std::vector<Case> cases{
        {"create",
         [](PowerCutStorage& s) {
             Put(s, "d/g", "g");
             s.Open("d/g", false)->Sync();
             s.Rename("d/g", "d/f");
         },
         std::nullopt, "g"},
        {"remove", [](PowerCutStorage& s) { s.Remove("d/f"); }, "f", std::nullopt},
        {"rename over",
         [](PowerCutStorage& s) {
             Put(s, "e/g", "g");
             s.Open("e/g", false)->Sync();
             s.Rename("e/g", "d/f");
         },
         "f", "g"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PowerCutStorage storage;
        if (c.before)
            Put(storage, "d/f", *c.before);
        storage.Settle();
        c.change(storage);
        // Before any flush the storage already shows the change, yet a cut may still bring back
        // either state until SyncFolderOf is called.
        EXPECT_EQ(storage.Contents("d/f"), c.after);
        EXPECT_EQ(Outcomes(storage, "d/f"),
                  (std::set<std::optional<std::string>>{c.before, c.after}));
        ASSERT_TRUE(storage.SyncFolderOf("d/f"));
        EXPECT_EQ(Outcomes(storage, "d/f"), (std::set<std::optional<std::string>>{c.after}));
    }
}

TEST(PowerCutStorage, StoppedStorageFailsAndChangesNothing) {
    PowerCutStorage storage;
    Put(storage, "f", "abc");
    auto file = storage.Open("f", false);
    // Stops at the current operation count, so every later changing call fails, while Contents
    // still reports the bytes written before the stop.
    storage.StopAfter(storage.Operations());
    EXPECT_TRUE(storage.Stopped());
    EXPECT_FALSE(file->WriteAt(0, "x", 1));
    EXPECT_FALSE(file->Truncate(0));
    EXPECT_FALSE(file->Sync());
    EXPECT_FALSE(storage.Rename("f", "g"));
    EXPECT_FALSE(storage.Remove("f"));
    EXPECT_FALSE(storage.SyncFolderOf("f"));
    EXPECT_EQ(storage.Open("new", true), nullptr);
    EXPECT_EQ(storage.Contents("f"), "abc");
    // An open file stays readable after its removal, as on POSIX.
    PowerCutStorage other;
    Put(other, "f", "abc");
    auto open = other.Open("f", false);
    ASSERT_TRUE(other.Remove("f"));
    char bytes[3];
    EXPECT_EQ(open->ReadAt(0, bytes, 3), 3);
    EXPECT_FALSE(other.Exists("f"));
}

} // namespace
} // namespace vorel::test
