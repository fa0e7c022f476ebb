/*
 * Tests ClientUpdate against a loopback server. Each case scripts the server's replies, runs
 * CheckForUpdate through UpdateFixture, and then checks the request bodies, the recorded boxes,
 * how often closing was asked and which files appeared in the program folder. Packages are signed
 * with the fixture's test keys and compressed before they are served. A step log written during
 * the handover shows the new program and then its folder being flushed before the Starter is
 * executed. Refused packages, a missing key, a cancelled download and an uncreatable target all
 * leave no new program behind.
 */
#include "update/ClientUpdate.h"
#include "UpdateTestSupport.h"
#include "foundation/ResourceRegistry.h"
#include "foundation/TextCodec.h"
#include "net/NetTestSupport.h"
#include "starter/StarterNames.h"
#include "support/RecordingMessageHelpers.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace vorel;
using namespace vorel::test;
namespace fs = std::filesystem;
using Kind = RecordingMessageHelpers::Kind;

namespace {

// Request bodies compared verbatim with what the server received: the version check, and the
// download of file 27, matching the 27 in the replies used below.
const std::string kCheck = "ActionName=CHECK_VERSION&ClientVersion=31";
const std::string kDownload =
    "AccessID=&ActionName=DOWNLOAD_NEW_CLIENT&FileID=27&Path=..%2F..%2Fdb%2FExeFile%2F";

// Reads the whole file as bytes; a file that cannot be opened inserts nothing, so the result is
// empty.
std::string Read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A program directory, a server and recorded boxes; the Starter waits on a
// lock of its own and the working directory comes back afterwards.
struct UpdateFixture : NetFixture {
    TempDir folder;
    RecordingMessageHelpers boxes;
    TestKeys keys;
    // Captured before the test so the destructor can return here; a completed handover leaves the
    // working directory in the program folder.
    fs::path startedIn = fs::current_path();
    // An unset variable and an empty one are both restored as unset.
    std::string savedRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    int closeQuestions = 0;

    // XDG_RUNTIME_DIR points at an empty lock folder inside the temporary directory, so anything
    // placed there can be checked and goes away with the folder.
    UpdateFixture() {
        fs::create_directory(folder.Path() / "lock");
        ::setenv("XDG_RUNTIME_DIR", (folder.Path() / "lock").c_str(), 1);
    }
    ~UpdateFixture() {
        fs::current_path(startedIn);
        if (savedRuntime.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    }
    // Builds a new ClientUpdate on every call with the fixture's public key. The close callback
    // counts the question and answers mayClose, and CheckForUpdate's result is returned unchanged.
    bool Check(bool reporting, bool mayClose = true) {
        ClientUpdate update(net, folder.Path(), keys.PublicHex());
        return update.CheckForUpdate(reporting, [&] {
            ++closeQuestions;
            return mayClose;
        });
    }
    // Bodies come in the order the server received them, to compare with kCheck and kDownload.
    std::vector<std::string> Bodies() {
        std::vector<std::string> bodies;
        for (const std::string& request : server.Requests())
            bodies.push_back(LoopbackServer::BodyOf(request));
        return bodies;
    }
    bool Exists(const char* name) const { return fs::exists(folder.Path() / name); }
};

} // namespace

// In every case the check returns false, sends only the version request, asks nothing about
// closing and writes nothing. "0" reports up-to-date only when reporting, a reply without a
// version label acts like "0", and a labelled reply asks the question, which the scripted false
// declines.
TEST(ClientUpdate, VersionReplies) {
    struct Case {
        const char* name;
        const char* reply;
        bool reporting;
        bool answer;
        std::vector<RecordingMessageHelpers::Box> boxes;
    };
    const std::string current = Local("你的程序已经是最新版本，不需要升级。");
    const Case cases[] = {
        {"0 at start-up", "0", false, true, {}},
        {"0 from the menu", "0", true, true, {{Kind::Message, current}}},
        {"0 27 without label", "0 27", true, true, {{Kind::Message, current}}},
        {"0 27 label, cancelled",
         "0 27 0.2.0",
         false,
         false,
         {{Kind::Confirm, ClientUpdate::Question("0.2.0")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture fixture;
        // An answer is pushed in every case, but only the labelled reply asks a question; the
        // other cases leave it unused.
        fixture.boxes.confirmAnswers.push_back(c.answer);
        fixture.Answer(c.reply);
        EXPECT_FALSE(fixture.Check(c.reporting));
        EXPECT_EQ(fixture.Bodies(), std::vector<std::string>{kCheck});
        // ASSERT rather than EXPECT, so the loop below never indexes past the recorded boxes.
        ASSERT_EQ(fixture.boxes.boxes.size(), c.boxes.size());
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(fixture.boxes.boxes[i].kind, c.boxes[i].kind);
            EXPECT_EQ(fixture.boxes.boxes[i].text, c.boxes[i].text);
        }
        EXPECT_EQ(fixture.closeQuestions, 0);
        EXPECT_TRUE(fs::is_empty(fixture.folder.Path() / "lock"));
        EXPECT_FALSE(fixture.Exists(StarterNames::kNewProgram));
    }
}

TEST(ClientUpdate, QuestionText) {
    // The question is converted to UTF-8 for comparison; it holds this build's version,
    // 0.1.31-309, and the announced one, separated by blank CRLF lines.
    EXPECT_EQ(TextCodec::ToUtf8(ClientUpdate::Question("0.2.0")),
              "本地版本：0.1.31-309\r\n\r\n服务器版本：0.2.0\r\n\r\n"
              "你的软件版本比服务器的低，是否更新？");
}

// The new program is on disk, its name too, before the Starter runs: the
// Starter renames it over the program, and a power cut must not leave a
// program file with lost contents.
TEST(ClientUpdate, SignedPackageIsFlushedAndInstalledByTheStarterWhichStartsIt) {
    UpdateFixture fixture;
    const std::string program = "#!/bin/sh\necho running > started\n";
    fixture.Answer("0 27 0.2.0");
    fixture.Answer(Compressed(UpdatePackage::Sign(program, "0.2.0", fixture.keys.secretKey)));
    const fs::path steps = fixture.folder.Path() / "lock" / "steps";
    ::setenv("VOREL_FILE_STEPS", steps.c_str(), 1);
    // No answer is scripted, so the question is accepted and the download goes ahead.
    const bool handedOver = fixture.Check(false);
    ::unsetenv("VOREL_FILE_STEPS");
    ASSERT_TRUE(handedOver);
    EXPECT_EQ(fixture.Bodies(), (std::vector<std::string>{kCheck, kDownload}));
    EXPECT_EQ(fixture.closeQuestions, 1);
    EXPECT_EQ(fs::current_path(), fixture.folder.Path());
    // The Starter written to the folder must equal the embedded resource byte for byte.
    const std::span<const uint8_t> starter =
        ResourceRegistry::Find(StarterNames::kResourceName, StarterNames::kResourceType);
    EXPECT_EQ(Read(fixture.folder.Path() / StarterNames::kStarter),
              std::string(reinterpret_cast<const char*>(starter.data()), starter.size()));
    // The Starter finds nothing running, moves the new program in place and starts it.
    const fs::path marker = fixture.folder.Path() / "started";
    // Polls up to 200 times at 50 ms, about ten seconds, for the started program to write its
    // marker, since the Starter finishes after Check has returned.
    for (int i = 0; i < 200 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Read(marker), "running\n");
    EXPECT_EQ(Read(fixture.folder.Path() / StarterNames::kProgram), program);
    const fs::perms mode = fs::status(fixture.folder.Path() / StarterNames::kProgram).permissions();
    // The installed program must keep an owner execute bit, or it could not be started.
    EXPECT_NE(mode & fs::perms::owner_exec, fs::perms::none);

    std::vector<std::string> lines;
    std::istringstream text(Read(steps));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    // Logged fsync paths are compared in canonical form, while the exec path is built from the
    // folder path as given.
    const std::string folder = fs::canonical(fixture.folder.Path()).string();
    // Index of the first line equal to the step, or -1 when it is absent.
    const auto at = [&](const std::string& step) {
        const auto found = std::find(lines.begin(), lines.end(), step);
        return found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
    };
    const int fileFlushed = at("fsync " + folder + "/" + StarterNames::kNewProgram);
    const int starterRuns = at("exec " + (fixture.folder.Path() / StarterNames::kStarter).string());
    ASSERT_GE(fileFlushed, 0) << text.str();
    ASSERT_GT(starterRuns, fileFlushed) << Read(steps);
    // An fsync of the folder itself must fall strictly between the file's fsync and the exec. For
    // example, file fsync at 3, folder fsync at 4 and exec at 6 passes, while a folder fsync only
    // at 7 fails.
    bool folderFlushed = false;
    for (int i = fileFlushed + 1; i < starterRuns; ++i)
        folderFlushed = folderFlushed || lines[size_t(i)] == "fsync " + folder;
    EXPECT_TRUE(folderFlushed) << Read(steps);
}

// Each case serves a bad package after announcing 0.2.0. The check raises the case's message, and
// neither the new program nor the Starter appears.
TEST(ClientUpdate, UntrustedPackagesNeverBecomeTheProgramFile) {
    struct Case {
        const char* name;
        std::function<std::string(const TestKeys&)> package;
        const char* message;
    };
    const TestKeys other;
    const Case cases[] = {
        {"tampered",
         [](const TestKeys& keys) {
             std::string package = UpdatePackage::Sign("program", "0.2.0", keys.secretKey);
             package[0] ^= 1;
             return package;
         },
         "软件更新包的签名无效，已丢弃"},
        {"other key",
         [&](const TestKeys&) { return UpdatePackage::Sign("program", "0.2.0", other.secretKey); },
         "软件更新包的签名无效，已丢弃"},
        {"truncated",
         [](const TestKeys& keys) {
             // Forty bytes is shorter than the 64-byte signature plus 8-byte trailer, so the
             // package counts as incomplete rather than badly signed.
             return UpdatePackage::Sign("program", "0.2.0", keys.secretKey).substr(0, 40);
         },
         "软件更新包不完整或没有签名，已丢弃"},
        // A hostile server offers an old release, well signed, as the new one.
        {"older release offered as new",
         [](const TestKeys& keys) {
             // The signed version differs from the announced 0.2.0, so the mismatch message comes
             // before any age check.
             return UpdatePackage::Sign("old", "0.1.30-300", keys.secretKey);
         },
         "软件更新包的版本与服务器公布的版本不符，已丢弃"},
        {"signed version other than announced",
         [](const TestKeys& keys) { return UpdatePackage::Sign("p", "0.2.1", keys.secretKey); },
         "软件更新包的版本与服务器公布的版本不符，已丢弃"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture fixture;
        fixture.Answer("0 27 0.2.0");
        fixture.Answer(Compressed(c.package(fixture.keys)));
        EXPECT_EQ(Raised([&] { fixture.Check(true); }), Local(c.message));
        EXPECT_FALSE(fixture.Exists(StarterNames::kNewProgram));
        EXPECT_FALSE(fixture.Exists(StarterNames::kStarter));
    }
}

// The server announces the old release under its own version: signed and
// announced alike, it is still refused for not being newer.
TEST(ClientUpdate, ReleaseNotNewerThanThisProgramIsRefused) {
    // Older, equal, and equal without the build part; VersionText treats "0.1.31" as not newer
    // than "0.1.31-309".
    for (const char* version : {"0.1.30-300", "0.1.31-309", "0.1.31"}) {
        SCOPED_TRACE(version);
        UpdateFixture fixture;
        fixture.Answer(std::string("0 27 ") + version);
        fixture.Answer(Compressed(UpdatePackage::Sign("old", version, fixture.keys.secretKey)));
        // Accepting the question lets the download reach the check that the release is newer.
        fixture.boxes.confirmAnswers.push_back(true);
        EXPECT_EQ(Raised([&] { fixture.Check(true); }),
                  Local("软件更新包的版本不比本程序新，已丢弃"));
        EXPECT_FALSE(fixture.Exists(StarterNames::kNewProgram));
        EXPECT_FALSE(fixture.Exists(StarterNames::kStarter));
    }
}

// Cancelled in its progress window, the download ends as if the learner had
// said no: nothing is written, nothing is shown and the program goes on.
TEST(ClientUpdate, CancelledDownloadChangesNothing) {
    UpdateFixture fixture;
    fixture.Answer("0 27 0.2.0");
    const std::string package =
        Compressed(UpdatePackage::Sign("program", "0.2.0", fixture.keys.secretKey));
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(package.size()) + "\r\n\r\n";
    // The reply stalls after the head and four bytes of the package. The progress window's cancel
    // fires once it has been polled more than four times.
    fixture.server.Script({head + package, LoopbackServer::Ending::Stall, head.size() + 4});
    fixture.windows.log.cancel = [&fixture] { return fixture.windows.log.polls > 4; };
    EXPECT_FALSE(fixture.Check(false));
    EXPECT_EQ(fixture.Bodies(), (std::vector<std::string>{kCheck, kDownload}));
    // The single box is the question, accepted by the empty script.
    EXPECT_EQ(fixture.boxes.boxes.size(), 1u); // the question only
    EXPECT_FALSE(fixture.Exists(StarterNames::kNewProgram));
    EXPECT_FALSE(fixture.Exists(StarterNames::kStarter));
}

// An empty key raises before any download is requested. A refusal to close returns false after
// asking once, again with only the check sent.
TEST(ClientUpdate, NoKeyOrAWindowKeptOpenDownloadsNothing) {
    {
        UpdateFixture fixture;
        fixture.Answer("0 27 0.2.0");
        ClientUpdate update(fixture.net, fixture.folder.Path(), "");
        EXPECT_EQ(Raised([&] { update.CheckForUpdate(true, [] { return true; }); }),
                  Local("本程序没有更新公钥，不能安装软件更新"));
        EXPECT_EQ(fixture.Bodies(), std::vector<std::string>{kCheck});
    }
    {
        UpdateFixture fixture;
        fixture.Answer("0 27 0.2.0");
        EXPECT_FALSE(fixture.Check(true, false));
        EXPECT_EQ(fixture.closeQuestions, 1);
        EXPECT_EQ(fixture.Bodies(), std::vector<std::string>{kCheck});
        EXPECT_FALSE(fixture.Exists(StarterNames::kNewProgram));
    }
}

TEST(ClientUpdate, NewProgramFileThatCannotBeCreatedEndsTheCommand) {
    UpdateFixture fixture;
    // A directory already standing at the new program's name makes creating that file fail.
    fs::create_directory(fixture.folder.Path() / StarterNames::kNewProgram);
    fixture.Answer("0 27 0.2.0");
    fixture.Answer(Compressed(UpdatePackage::Sign("program", "0.2.0", fixture.keys.secretKey)));
    const std::string raised = Raised([&] { fixture.Check(true); });
    // rfind at position 0 is a prefix test: the message must start with the file access error
    // text.
    EXPECT_EQ(raised.rfind(Local("访问文件出错:"), 0), 0u) << raised;
    EXPECT_FALSE(fixture.Exists(StarterNames::kStarter));
}
