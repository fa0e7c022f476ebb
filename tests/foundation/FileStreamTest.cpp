/*
 * Exercises FileStreamClass on real files in a temporary folder. Access 0 creates or truncates a
 * file, while non-zero access opens or creates it without truncating. The share mode's low byte
 * decides whether other handles, including ones in other processes, may open the same file. The
 * tests also cover seeking, sizing, the sticky AtEnd flag, the size cap and byte-range locks.
 * Failures show up either as -1 from the raw Read/Write calls or as Exception messages, which
 * MessageOf extracts for comparison.
 */
#include "StreamTestSupport.h"

#include "foundation/Exception.h"
#include "foundation/FileStreamClass.h"
#include "foundation/MemoryStreamClass.h"
#include "foundation/TextCodec.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorel {
namespace {

constexpr uint32_t kRead = FileStreamClass::kGenericRead;
constexpr uint32_t kReadWrite = FileStreamClass::kGenericRead | FileStreamClass::kGenericWrite;
constexpr uint32_t kShareAll = FileStreamClass::kShareRead | FileStreamClass::kShareWrite;

void WriteFile(const std::string& name, const std::string& content) {
    std::ofstream(name, std::ios::binary) << content;
}

std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns a marker text when nothing is thrown, so a missing exception fails the comparison
// instead of passing silently.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "<no exception>";
}

class FileStream : public testing::Test {
protected:
    test::TempDir dir;
    // A fresh temporary folder per test, so no test sees another's file or locks.
    std::string name = dir.File("data.bin");
};

TEST_F(FileStream, AccessZeroTruncatesAnExistingFile) {
    WriteFile(name, "old content");
    FileStreamClass file(name, 0, 0);
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
    EXPECT_EQ(file.FileName(), name);
}

TEST_F(FileStream, AccessZeroCreatesAMissingFileForReadingAndWriting) {
    {
        FileStreamClass file(name, 0, 0);
        file.WriteString("abc");
        file.SeekTo(0);
        EXPECT_EQ(file.ReadString(), "abc");
    }
    // WriteString stores a four-byte length before the bytes, which gives seven bytes for "abc".
    EXPECT_EQ(ReadFile(name), std::string("\x03\0\0\0abc", 7));
}

TEST_F(FileStream, NonZeroAccessCreatesAMissingFileEmpty) {
    FileStreamClass file(name, kRead, 0);
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(file.GetSize(), 0);
}

TEST_F(FileStream, NonZeroAccessKeepsTheContent) {
    WriteFile(name, "keep");
    FileStreamClass file(name, kReadWrite, kShareAll);
    EXPECT_EQ(file.GetSize(), 4);
    EXPECT_EQ(file.ReadByte(), 'k');
}

TEST_F(FileStream, NewFilesAreReadableAndWritableByTheUserOnly) {
    { FileStreamClass file(name, 0, 0); }
    struct stat info {};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FileStream, FailureToOpenRaisesTheMessageWithTheName) {
    // Both a path under a missing folder and the path of a folder itself must fail. The message is
    // the localized prefix followed by the name.
    for (const std::string& bad : {dir.File("missing-dir/x.bin"), dir.Path().string()}) {
        EXPECT_EQ(MessageOf([&] { FileStreamClass file(bad, kRead, 0); }),
                  Local("访问文件出错:") + bad);
    }
}

TEST_F(FileStream, ExclusiveShareRefusesEveryOtherHandle) {
    WriteFile(name, "precious");
    FileStreamClass holder(name, kReadWrite, 0);
    // Every access and share combination is refused while the exclusive holder is open, including
    // access 0, which would otherwise truncate.
    for (uint32_t access : {0u, kRead, kReadWrite}) {
        for (uint32_t share : {0u, kShareAll}) {
            EXPECT_EQ(MessageOf([&] { FileStreamClass other(name, access, share); }),
                      Local("访问文件出错:") + name)
                << "access " << access << " share " << share;
        }
    }
    // A refused open with access 0 must not have truncated the file.
    EXPECT_EQ(ReadFile(name), "precious");
}

TEST_F(FileStream, ExclusiveOpenIsRefusedWhileASharingHandleIsOpen) {
    FileStreamClass sharing(name, kReadWrite, kShareAll);
    EXPECT_THROW(FileStreamClass exclusive(name, kRead, 0), Exception);
}

TEST_F(FileStream, SharingHandlesCoexistAndSeeEachOthersWrites) {
    FileStreamClass first(name, kReadWrite, kShareAll);
    FileStreamClass second(name, kReadWrite, kShareAll);
    first.WriteInteger(1234);
    EXPECT_EQ(second.ReadInteger(), 1234);
}

TEST_F(FileStream, ClosingReleasesTheExclusiveShare) {
    FileStreamClass holder(name, kReadWrite, 0);
    holder.Close();
    EXPECT_EQ(holder.Handle(), -1);
    EXPECT_NO_THROW(FileStreamClass again(name, kReadWrite, 0));
}

TEST_F(FileStream, OnlyTheLowByteOfTheShareModeCounts) {
    // 0x100 has a zero low byte, so the holder is exclusive and the later sharing open is refused.
    FileStreamClass holder(name, kReadWrite, 0x100);
    EXPECT_THROW(FileStreamClass other(name, kRead, kShareAll), Exception);
}

TEST_F(FileStream, ExclusiveShareHoldsAgainstAnotherProcess) {
    FileStreamClass holder(name, kReadWrite, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child tries to open and exits with 7 only if that open raised. _exit skips the test
    // framework's exit handlers in the forked copy.
    if (child == 0) {
        int code = 0;
        try {
            FileStreamClass other(name, kRead, kShareAll);
        } catch (const Exception&) {
            code = 7;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(FileStream, SeekOriginsAddTheOffset) {
    WriteFile(name, "0123456789");
    FileStreamClass file(name, kRead, 0);
    // Origin 0 counts from the start, 1 from the current position and 2 from the end: 4, then 4 +
    // 2 = 6, then 10 - 3 = 7.
    EXPECT_EQ(file.Seek(4, 0), 4);
    EXPECT_EQ(file.Seek(2, 1), 6);
    EXPECT_EQ(file.Seek(-3, 2), 7);
    file.SeekTo(-3);
    EXPECT_EQ(file.GetPosition(), 7);
    EXPECT_EQ(file.ReadByte(), '7');
}

TEST_F(FileStream, GetSizeKeepsThePosition) {
    WriteFile(name, "0123456789");
    FileStreamClass file(name, kRead, 0);
    file.Seek(3, 0);
    EXPECT_EQ(file.GetSize(), 10);
    EXPECT_EQ(file.GetPosition(), 3);
}

TEST_F(FileStream, AtEndStaysSetAfterAShortReadEvenWhenMovedBack) {
    WriteFile(name, "ab");
    FileStreamClass file(name, kRead, 0);
    EXPECT_FALSE(file.AtEnd());
    // Only two bytes are left, so the four-byte read comes up short, returns 0 and sets AtEnd.
    // Seeking back does not clear the flag, and only a new handle starts without it.
    EXPECT_EQ(file.ReadInteger(), 0);
    EXPECT_TRUE(file.AtEnd());
    file.SeekTo(0);
    EXPECT_TRUE(file.AtEnd());
    file.Close();
    FileStreamClass reopened(name, kRead, kShareAll);
    EXPECT_FALSE(reopened.AtEnd());
}

TEST_F(FileStream, ReadAtTheEndReturnsZero) {
    WriteFile(name, "ab");
    FileStreamClass file(name, kRead, 0);
    file.Seek(0, 2);
    char buffer[4];
    // Reading at the end returns 0 bytes, not the -1 kept for failed calls.
    EXPECT_EQ(file.Read(buffer, 4), 0);
}

TEST_F(FileStream, SetSizeTruncatesOrExtendsAndMovesThereTo) {
    WriteFile(name, "0123456789");
    FileStreamClass file(name, kReadWrite, 0);
    // SetSize moves the position to the new size. Growing the file from 4 to 6 bytes fills the gap
    // with zeros.
    file.SetSize(4);
    EXPECT_EQ(file.GetPosition(), 4);
    EXPECT_EQ(std::filesystem::file_size(name), 4u);
    file.SetSize(6);
    EXPECT_EQ(std::filesystem::file_size(name), 6u);
    EXPECT_EQ(ReadFile(name), std::string("0123\0\0", 6));
}

TEST_F(FileStream, FailedSystemCallsGiveMinusOne) {
    WriteFile(name, "abc");
    FileStreamClass readOnly(name, kRead, kShareAll);
    // The raw Write returns -1 on a read-only handle, while WriteBuffer turns the same failure
    // into an exception.
    EXPECT_EQ(readOnly.Write("x", 1), -1);
    EXPECT_EQ(MessageOf([&] { readOnly.WriteBuffer("x", 1); }), "Stream Write Error");

    FileStreamClass writeOnly(name, FileStreamClass::kGenericWrite, kShareAll);
    char buffer[2];
    EXPECT_EQ(writeOnly.Read(buffer, 2), -1);
    // ReadBuffer reports the failure as -1 instead of raising, and the failed read sets AtEnd.
    EXPECT_EQ(writeOnly.ReadBuffer(buffer, 2), -1);
    EXPECT_TRUE(writeOnly.AtEnd());
}

TEST_F(FileStream, WithoutAFileNothingCrashes) {
    FileStreamClass file;
    EXPECT_EQ(file.Handle(), -1);
    char buffer[2];
    EXPECT_EQ(file.Read(buffer, 2), -1);
    EXPECT_EQ(file.Write(buffer, 2), -1);
    EXPECT_EQ(file.ReadInteger(), 0);
    EXPECT_TRUE(file.AtEnd());
    // Without a file, locking raises the localized lock error rather than touching a handle of -1,
    // and Close is harmless.
    EXPECT_EQ(MessageOf([&] { file.Lock(0, 1); }), Local("文件锁定出错"));
    file.Close();
}

TEST_F(FileStream, NeverGrowsPastTheLargestStreamSize) {
    FileStreamClass file(name, kReadWrite, 0);
    // A sparse file: seeking far costs no disk space.
    ASSERT_EQ(file.Seek(StreamClass::kMaxSize - 2, 0), StreamClass::kMaxSize - 2);
    EXPECT_EQ(MessageOf([&] { file.WriteBuffer("abcd", 4); }), "Stream Write Error");
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
    EXPECT_EQ(file.WriteBuffer("ab", 2), 2);
}

TEST_F(FileStream, CopyToAndFromMemory) {
    MemoryStreamClass memory;
    for (int i = 0; i < 50000; ++i)
        memory.WriteInteger(i);
    {
        FileStreamClass file(name, 0, 0);
        // 50000 integers of 4 bytes each make 200000 bytes. With a count of 0, CopyFrom copied
        // them all.
        EXPECT_EQ(file.CopyFrom(memory, 0), 200000);
        file.Flush();
    }
    FileStreamClass file(name, kRead, 0);
    MemoryStreamClass back;
    back.LoadFromStream(file);
    EXPECT_EQ(test::BytesOf(back), test::BytesOf(memory));
}

TEST_F(FileStream, LockTwiceRaisesAndUnlockAllowsLockingAgain) {
    FileStreamClass file(name, kReadWrite, kShareAll);
    file.Lock(10, 20);
    EXPECT_EQ(file.LockOffset(), 10);
    EXPECT_EQ(file.LockLength(), 20);
    // A second Lock while one is held raises and keeps the first region's offset and length.
    EXPECT_EQ(MessageOf([&] { file.Lock(100, 1); }), Local("文件未解锁, 或锁定长度为0"));
    EXPECT_EQ(file.LockOffset(), 10);
    file.Unlock();
    EXPECT_EQ(file.LockLength(), 0);
    EXPECT_NO_THROW(file.Lock(100, 1));
    EXPECT_EQ(file.LockOffset(), 100);
}

TEST_F(FileStream, UnlockWithoutALockDoesNothing) {
    FileStreamClass file(name, kReadWrite, kShareAll);
    EXPECT_NO_THROW(file.Unlock());
    EXPECT_EQ(file.LockLength(), 0);
}

TEST_F(FileStream, LockedRegionExcludesOtherHandles) {
    FileStreamClass first(name, kReadWrite, kShareAll);
    FileStreamClass second(name, kReadWrite, kShareAll);
    first.Lock(0, 10);
    // The first lock covers bytes 0 to 9, so 5 to 14 overlaps it and is refused. The refused
    // handle is left with no lock.
    EXPECT_EQ(MessageOf([&] { second.Lock(5, 10); }), Local("文件锁定出错"));
    EXPECT_EQ(second.LockLength(), 0);
    // 10 to 14 starts right after the first region, so it does not overlap.
    EXPECT_NO_THROW(second.Lock(10, 5)) << "regions that do not overlap";
    second.Unlock();
    first.Unlock();
    EXPECT_NO_THROW(second.Lock(5, 10));
}

TEST_F(FileStream, ClosingReleasesTheRegionLock) {
    FileStreamClass second(name, kReadWrite, kShareAll);
    {
        FileStreamClass first(name, kReadWrite, kShareAll);
        first.Lock(0, 4);
    }
    // Destroying the first stream released its region, so the same bytes can be locked again.
    EXPECT_NO_THROW(second.Lock(0, 4));
}

TEST_F(FileStream, ZeroOrNegativeLengthIsRefused) {
    FileStreamClass file(name, kReadWrite, kShareAll);
    // Both a zero and a negative length raise the lock error and leave no lock recorded.
    EXPECT_EQ(MessageOf([&] { file.Lock(0, 0); }), Local("文件锁定出错"));
    EXPECT_EQ(MessageOf([&] { file.Lock(0, -4); }), Local("文件锁定出错"));
    EXPECT_EQ(file.LockLength(), 0);
}

} // namespace
} // namespace vorel
