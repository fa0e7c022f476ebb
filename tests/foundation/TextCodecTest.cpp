/*
 * Checks conversion between UTF-8 and the local double-byte encoding: fixed byte pairs, round
 * trips that must keep every valid character, replacement of bad input in each direction, long
 * input, and conversion on a thread when the process has no free file descriptor. The last check
 * runs this test binary again in a child process, because it needs a process in which no
 * conversion has happened yet.
 */
#include "foundation/TextCodec.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves declaring environ to the program; it is copied into the child's environment below.
extern char** environ;

namespace vorel {
namespace {

TEST(TextCodec, ConvertsChineseBothWays) {
    EXPECT_EQ(TextCodec::FromUtf8("中文"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(TextCodec::ToUtf8("\xD6\xD0\xCE\xC4"), "中文");
    EXPECT_EQ(Local("错误"), TextCodec::FromUtf8("错误"));
    EXPECT_EQ(TextCodec::FromUtf8("plain ASCII"), "plain ASCII");
}

TEST(TextCodec, AccentedLettersUseTheirGbkBytes) {
    EXPECT_EQ(TextCodec::FromUtf8("é"), "\xA8\xA6");
}

class RoundTrip : public testing::TestWithParam<std::string> {};

TEST_P(RoundTrip, KeepsValidTextExactly) {
    const std::string utf8 = GetParam();
    const std::string local = TextCodec::FromUtf8(utf8);
    // A '?' in the local text would mean a character had been replaced, since invalid UTF-8 is
    // shown below to turn into '?'.
    EXPECT_EQ(local.find('?'), std::string::npos) << "nothing may be replaced";
    EXPECT_EQ(TextCodec::ToUtf8(local), utf8);
    EXPECT_EQ(TextCodec::FromUtf8(TextCodec::ToUtf8(local)), local);
}

INSTANTIATE_TEST_SUITE_P(
    TextCodec, RoundTrip,
    testing::Values<std::string>("", "Hello", "听写练习：第一课", "français: déjà, où, ç",
                                 "español: señor, ¿qué", "deutsch: Straße, ü, ö", "rare: 𠀀𪚥",
                                 "emoji: 😀", "tab\tand\nnewline", std::string(5000, 'x') + "尾"));

TEST(TextCodec, InvalidLocalBytesBecomeReplacementCharacters) {
    EXPECT_EQ(TextCodec::ToUtf8("a\xFF"
                                "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(TextCodec::ToUtf8("ok\x81"), "ok\xEF\xBF\xBD") << "a cut double-byte character";
}

TEST(TextCodec, InvalidUtf8BecomesQuestionMarks) {
    EXPECT_EQ(TextCodec::FromUtf8("a\xC3"), "a?");
    EXPECT_EQ(TextCodec::FromUtf8("\xFF\xFE"
                                  "z"),
              "??z");
}

TEST(TextCodec, LongInputConvertsCompletely) {
    std::string utf8;
    for (int i = 0; i < 20000; ++i)
        utf8 += "课";
    const std::string local = TextCodec::FromUtf8(utf8);
    EXPECT_EQ(local.size(), 40000u);
    EXPECT_EQ(TextCodec::ToUtf8(local), utf8);
}

// Runs only in a process of its own, started by the test below, in which
// nothing was converted before.
TEST(TextCodecFreshProcess, ThreadsConvertWhenNoDescriptorIsFree) {
    if (std::getenv("VOREL_TEXTCODEC_FRESH") == nullptr)
        GTEST_SKIP() << "runs in a process of its own";
    rlimit limit{64, 64};
    // With the limit set to 64 and dup repeated until it fails, every descriptor slot is taken
    // before the conversion starts.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    while (::dup(2) >= 0) {
    }
    std::string local;
    std::string utf8;
    bool raised = false;
    // Exceptions are caught inside the thread because one escaping a std::thread function calls
    // std::terminate instead of failing the test.
    std::thread([&] {
        try {
            local = TextCodec::FromUtf8("中文");
            utf8 = TextCodec::ToUtf8(local);
        } catch (...) {
            raised = true;
        }
    }).join();
    EXPECT_FALSE(raised);
    EXPECT_EQ(local, "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(utf8, "中文");
}

TEST(TextCodec, ThreadsConvertWhenNoDescriptorIsFree) {
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=TextCodecFreshProcess.*";
    std::vector<char*> argv = {self.data(), filter.data(), nullptr};
    // The marker variable is placed before the inherited ones; the child's test skips itself
    // unless it is set.
    std::vector<std::string> variables = {"VOREL_TEXTCODEC_FRESH=1"};
    for (char** v = environ; *v != nullptr; ++v)
        variables.emplace_back(*v);
    std::vector<char*> envp;
    for (auto& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child exits with zero only when its filtered test run passed; otherwise the raw status
    // is printed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
} // namespace vorel
