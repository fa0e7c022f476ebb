// The update journey on one machine: a release signed with the server's
// tool, offered by the real vorel-server, verified and swapped in by the real
// Starter.
#include "WholeSystemSupport.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace vorel::test {
namespace {

bool WaitForFile(const fs::path& path) {
    for (int i = 0; i < 200 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(path);
}

// A release signed away from the server, added with the server's tool,
// offered to the program, verified and swapped in by the real Starter; a
// tampered one is refused and changes nothing.
TEST(WholeSystemUpdate, SignedReleaseIsSwappedInTamperedReleaseIsRefused) {
    TempDir root;
    const fs::path folder = root.Path() / "program";
    fs::create_directories(folder / "run");
    // The Starter waits on the program's lock in the runtime directory: a
    // private one, so that a VorelX running on this machine does not count.
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", (folder / "run").string());
    const fs::path startedIn = fs::current_path();
    ServerProcess server(root.Path() / "server-data");
    ASSERT_TRUE(server.Start(false)) << server.Output();
    RecordingMessageHelpers boxes;

    const fs::path secret = root.Path() / "release.key";
    const fs::path pub = root.Path() / "release.pub";
    const std::string keygen =
        ServerProcess::Tool({"keygen", "--secret", secret.string(), "--public", pub.string()});
    const std::string publicHex = ReadFile(pub).substr(0, 64);
    EXPECT_NE(keygen.find(publicHex), std::string::npos);

    const std::string oldProgram = "#!/bin/sh\necho old > ran\n";
    const std::string newProgram = "#!/bin/sh\necho 0.1.99 > started\n";
    WriteFile(folder / StarterNames::kProgram, oldProgram);
    WriteFile(root.Path() / "new-program", newProgram);
    const fs::path package = root.Path() / "VorelX.pkg";
    ServerProcess::Tool({"sign-release", "--key", secret.string(), "--in",
                         (root.Path() / "new-program").string(), "--label", "0.1.99", "--out",
                         package.string()});
    ServerProcess::Tool({"add-release", "--data", server.Data().string(), "--version", "99",
                         "--label", "0.1.99", "--package", package.string(), "--public-key",
                         pub.string()});

    ZLibClass zlib;
    NetClass net(zlib, server.Root());
    int closeQuestions = 0;
    const auto mayClose = [&] {
        ++closeQuestions;
        return true;
    };
    boxes.confirmAnswers = {true};
    bool handedOver = false;
    try {
        handedOver = ClientUpdate(net, folder, publicHex).CheckForUpdate(true, mayClose);
    } catch (const Exception& e) {
        ADD_FAILURE() << e.Message();
    }
    fs::current_path(startedIn);
    ASSERT_TRUE(handedOver);
    EXPECT_EQ(closeQuestions, 1);
    ASSERT_EQ(Boxes(boxes, Kind::Confirm).size(), 1u);
    EXPECT_NE(Boxes(boxes, Kind::Confirm)[0].find("0.1.99"), std::string::npos);
    // Nothing of this process holds the program's lock: the Starter swaps the
    // new program in at once and starts it.
    ASSERT_TRUE(WaitForFile(folder / "started"));
    EXPECT_EQ(ReadFile(folder / "started"), "0.1.99\n");
    EXPECT_EQ(ReadFile(folder / StarterNames::kProgram), newProgram);
    EXPECT_FALSE(fs::exists(folder / StarterNames::kNewProgram));

    // Releases the program must refuse, each changing nothing: one whose
    // program was changed after signing (the server takes it without a key
    // to check), and an old release, well signed, that the server offers as
    // the newest.
    struct Refused {
        const char* name;
        const char* number;
        const char* label;
        bool tamper;
        const char* message;
    };
    const Refused refusedReleases[] = {
        {"tampered", "100", "0.1.100", true, "软件更新包的签名无效，已丢弃"},
        {"old release offered as new", "101", "0.1.30-300", false,
         "软件更新包的版本不比本程序新，已丢弃"},
    };
    for (const Refused& r : refusedReleases) {
        SCOPED_TRACE(r.name);
        const fs::path bad = root.Path() / (std::string(r.number) + ".pkg");
        ServerProcess::Tool({"sign-release", "--key", secret.string(), "--in",
                             (root.Path() / "new-program").string(), "--label", r.label, "--out",
                             bad.string()});
        if (r.tamper) {
            std::string bytes = ReadFile(bad);
            bytes.front() = static_cast<char>(bytes.front() ^ 0x01);
            WriteFile(bad, bytes);
        }
        ServerProcess::Tool({"add-release", "--data", server.Data().string(), "--version", r.number,
                             "--label", r.label, "--package", bad.string()});
        fs::remove(folder / "started");
        boxes.boxes.clear();
        boxes.confirmAnswers = {true};
        std::string refusal;
        handedOver = false;
        try {
            handedOver = ClientUpdate(net, folder, publicHex).CheckForUpdate(true, mayClose);
        } catch (const Exception& e) {
            refusal = e.Message();
        }
        fs::current_path(startedIn);
        EXPECT_FALSE(handedOver);
        EXPECT_EQ(refusal, Local(r.message));
        EXPECT_EQ(ReadFile(folder / StarterNames::kProgram), newProgram);
        EXPECT_FALSE(fs::exists(folder / StarterNames::kNewProgram));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(fs::exists(folder / "started"));
    }
}

} // namespace
} // namespace vorel::test
