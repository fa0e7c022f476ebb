/*
 * Runs the server's command-line tool in process through ServerCommand::Run, with string streams
 * standing in for input, output and error. One test instead starts the built program as a child
 * process through ServerProgram. The tests check exit codes: 0 when done, 1 when a command fails,
 * and 2 for unknown words, which also print the usage. They also check that error text names the
 * offending option and that refused arguments create no files. Other tests cover release signing
 * and checking, file modes of keys and data, and administrative commands changing what a running
 * fixture server answers. StoreOptions turns a fixture into --db or --data options, so the same
 * commands reach either store.
 */
#include "server/ServerCommand.h"
#include "ServerProgram.h"
#include "ServerTestSupport.h"
#include "server/ReleaseSigner.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

using namespace vorel;
using namespace vorel::test;

namespace {

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// Runs one command with input as its standard input, for example a password line such as "new\n",
// and returns the exit code together with everything printed.
Outcome Command(const std::vector<std::string>& arguments, const std::string& input = {}) {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int code = ServerCommand::Run(arguments, in, out, err);
    return {code, out.str(), err.str()};
}

// Returns the file's bytes unchanged; a file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The command-line options naming a fixture's store.
std::vector<std::string> StoreOptions(const ServerFixture& fixture) {
    if (fixture.storeKind == StoreKind::Postgres)
        return {"--db", fixture.database};
    return {"--data", (fixture.dir.Path() / "data").string()};
}

// a is taken by value, so the caller's vector is not changed by the append.
std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ServerCommandStoreTest : public ::testing::TestWithParam<StoreKind> {};

} // namespace

TEST(ServerCommandTest, HelpAndMistakes) {
    EXPECT_EQ(Command({"--help"}).code, 0);
    EXPECT_NE(Command({"--help"}).out.find("sign-release"), std::string::npos);
    // No words at all, or an unknown command, is a usage mistake with exit code 2.
    EXPECT_EQ(Command({}).code, 2);
    EXPECT_EQ(Command({"launch"}).code, 2);
    const Outcome both = Command({"add-bulletin", "--text", "x", "--data", "d", "--db", "x=y"});
    EXPECT_EQ(both.code, 2);
    EXPECT_NE(both.err.find("--db and --data exclude each other"), std::string::npos) << both.err;
    // Port 1 on loopback is expected to refuse connections, so opening the store fails with code 1
    // and the PostgreSQL message.
    const Outcome unreachable =
        Command({"add-bulletin", "--text", "x", "--db", "host=127.0.0.1 port=1 dbname=none"});
    EXPECT_EQ(unreachable.code, 1);
    EXPECT_NE(unreachable.err.find("Cannot connect to PostgreSQL"), std::string::npos)
        << unreachable.err;
    const Outcome missing = Command({"add-bulletin", "--text", "x"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("Missing option --data"), std::string::npos);
    // --listen with no value following it fails with code 1.
    EXPECT_EQ(Command({"serve", "--listen"}).code, 1);
    // Malformed numbers are named, before anything is opened or served.
    const std::vector<std::vector<std::string>> bad = {
        {"serve", "--listen", "127.0.0.1:http"},
        {"serve", "--listen", "127.0.0.1:70000"},
        {"serve", "--threads", "0"},
        {"serve", "--idle-seconds", "ten"},
        {"serve", "--max-body-mb", "99999"},
        {"serve", "--session-minutes", "-1"},
        {"serve", "--file-cache-mb", "-1"},
    };
    TempDir dir;
    // Each malformed command gets --data appended, so a missing store is not what fails; the error
    // must name an option.
    for (auto arguments : bad) {
        arguments.push_back("--data");
        arguments.push_back(dir.File("data"));
        const Outcome outcome = Command(arguments);
        EXPECT_EQ(outcome.code, 1) << arguments[1];
        EXPECT_NE(outcome.err.find("--"), std::string::npos) << outcome.err;
    }
    // No data folder exists afterwards, so every number was checked before the store was opened.
    EXPECT_FALSE(std::filesystem::exists(dir.File("data")));
    EXPECT_EQ(ServerCommand::DefaultListen().find(':') != std::string::npos, true);
}

TEST_P(ServerCommandStoreTest, AdministrationReachesTheRunningServer) {
    ServerFixture fixture(GetParam());
    const auto store = StoreOptions(fixture);
    // add-user reads the password from the input line; --admin marks the user as an administrator.
    EXPECT_EQ(Command(Joined({"add-user", "--name", "老师", "--admin"}, store), "教师密码\n").code,
              0);
    EXPECT_EQ(Command(Joined({"add-bulletin", "--text", "明天放假"}, store)).code, 0);
    // The client sends the typed texts as 8-bit text; the stored ones match.
    auto client = fixture.Client();
    // Local turns the typed text into the 8-bit form the client sends, matching what the command
    // stored.
    client->Authenticate(Local("老师"), Local("教师密码"));
    EXPECT_TRUE(fixture.store->FindUser(Local("老师"))->Admin);
    int32_t index = -1;
    std::string text;
    EXPECT_TRUE(client->GetBulletin(index, text, true));
    EXPECT_EQ(TextCodec::ToUtf8(text), "明天放假");
    // Setting the password again ends the user's logins (the command is a
    // process of its own).
    EXPECT_EQ(Command(Joined({"add-user", "--name", "老师"}, store), "new\n").code, 0);
    // The command changed the store from outside the server, so the test polls with Soon until the
    // old log-in is refused.
    EXPECT_TRUE(Soon(
        [&] { return Raised([&] { client->CheckRights("1"); }) == "登录已过期，请重新登录"; }));
    // Running add-user again without --admin clears the administrator flag.
    EXPECT_FALSE(fixture.store->FindUser(Local("老师"))->Admin);
}

TEST(ServerCommandTest, ReleasesAreSignedApartAndOfferedToOlderClients) {
    ServerFixture fixture;
    const std::string data = (fixture.dir.Path() / "data").string();
    const std::string secret = fixture.dir.File("release.key");
    const std::string pub = fixture.dir.File("release.pub");
    const std::string program = fixture.dir.File("VorelX");
    const std::string package = fixture.dir.File("VorelX.signed");
    std::ofstream(program, std::ios::binary) << "program bytes";
    ASSERT_EQ(Command({"keygen", "--secret", secret, "--public", pub}).code, 0);
    // The version is signed with the program; sign-release wants one the
    // client can compare.
    EXPECT_EQ(Command({"sign-release", "--key", secret, "--in", program, "--out", package}).code,
              1);
    EXPECT_EQ(Command({"sign-release", "--key", secret, "--in", program, "--label", "new", "--out",
                       package})
                  .code,
              1);
    ASSERT_EQ(Command({"sign-release", "--key", secret, "--in", program, "--label", "0.2.40",
                       "--out", package})
                  .code,
              0);
    // Unsigned packages, packages of another key and packages signed as
    // another version than the label are refused.
    struct Refused {
        const char* name;
        const char* label;
        std::string package;
        std::string publicKey;
    };
    const std::string otherPub = fixture.dir.File("other.pub");
    std::ofstream(otherPub) << ReleaseSigner::GenerateKeys().PublicHex;
    // Each refused add-release must fail. The cases are: the unsigned program, a package checked
    // with another key, a label of two words, and labels that differ from the signed 0.2.40,
    // including 0.2.4 when a key is given.
    const Refused refused[] = {
        {"unsigned", "0.2.40", program, pub},
        {"other key", "0.2.40", package, otherPub},
        {"two words", "two words", package, ""},
        {"label other than the signed version", "0.2.41", package, ""},
        {"label other than the signed version, key given", "0.2.4", package, pub},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> arguments{"add-release", "--data", data,        "--version", "40",
                                           "--label",     r.label,  "--package", r.package};
        if (!r.publicKey.empty())
            arguments.insert(arguments.end(), {"--public-key", r.publicKey});
        EXPECT_EQ(Command(arguments).code, 1);
    }
    // The error for a mismatched label names the version the package was actually signed as.
    EXPECT_NE(Command({"add-release", "--data", data, "--version", "40", "--label", "0.2.41",
                       "--package", package})
                  .err.find("signed as version 0.2.40"),
              std::string::npos);
    ASSERT_EQ(Command({"add-release", "--data", data, "--version", "40", "--label", "0.2.40",
                       "--package", package, "--public-key", pub})
                  .code,
              0);
    auto client = fixture.Client();
    std::string version = "31";
    std::string label;
    // A client reporting version 31 is offered the release added as version 40 and learns its
    // label.
    ASSERT_TRUE(client->CheckVersion(version, label));
    EXPECT_EQ(label, "0.2.40");
    MemoryStreamClass file;
    client->DownloadNewClient("t", version, "../../db/ExeFile/", file);
    // The download is the signed package byte for byte, so the client can check the signature
    // itself.
    EXPECT_EQ(Bytes(file), ReadAll(package));
    const auto verified = ReleaseSigner::Verify(Bytes(file), ReadAll(pub));
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->Program, "program bytes");
    EXPECT_EQ(verified->Version, "0.2.40");
}

TEST_P(ServerCommandStoreTest, ServeWithDemoDataAnswersTheClient) {
    // The fixture only names a fresh store; the program serves it.
    ServerFixture fixture(GetParam());
    const auto store = StoreOptions(fixture);
    // The fixture's own server is stopped, so only the spawned program serves the fixture's store.
    fixture.Stop();
    // A server on a database keeps copies of the files it sends.
    const auto cache = fixture.dir.Path() / "served-copies";
    // Port 0 lets the system pick a free port; program.Root() reads the address the program
    // actually listens on.
    ServerProgram program(Joined({VOREL_SERVER_PROGRAM, "serve", "--demo", "--listen",
                                  "127.0.0.1:0", "--file-cache", cache.string()},
                                 store));
    ASSERT_TRUE(program.Listening()) << program.Printed();
    const std::string root = program.Root();
    const std::string& printed = program.Printed();
    // The demo administrator's password is never printed; the operator sets one.
    EXPECT_EQ(printed.find("password"), std::string::npos) << printed;
    // The printed text tells the operator to run add-user with the same store option used here.
    EXPECT_NE(printed.find("add-user " + store[0]), std::string::npos) << printed;
    ASSERT_EQ(Command(Joined({"add-user", "--name", "vorel-demo", "--admin"}, store),
                      "chosen-by-operator\n")
                  .code,
              0);

    ZLibClass zlib;
    NetClass client(zlib, root);
    client.RegisterUser("learner", "pw");
    MemoryStreamClass catalog;
    client.DownloadByID("t", "10", "1", "../../db/", catalog);
    EXPECT_GT(catalog.GetSize(), 50);
    MemoryStreamClass audio;
    client.DownloadByID("t", "30", "1", "../../db/", audio);
    EXPECT_GT(audio.GetSize(), 10000);
    // The copy folder appears only when the store is PostgreSQL; with a data folder, nothing is
    // created there.
    EXPECT_EQ(std::filesystem::exists(cache), fixture.storeKind == StoreKind::Postgres);
    if (fixture.storeKind == StoreKind::Postgres) {
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache),
                                std::filesystem::directory_iterator()),
                  3); // the catalog, the recording and the note of the boot
    }
    // A learner registered through the program has no rights to lesson 1, while the demo
    // administrator, logged in with the password the operator set, does.
    EXPECT_FALSE(client.CheckRights("1"));
    NetClass owner(zlib, root);
    owner.Authenticate("vorel-demo", "chosen-by-operator");
    EXPECT_TRUE(owner.CheckRights("1"));

    // SIGTERM must make the program exit normally with status 0.
    program.Signal(SIGTERM);
    const int status = program.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerCommandStoreTest, BothStores(), StoreName);

TEST(ServerCommandTest, ServesHttpsWithTheGivenCertificate) {
    ServerFixture fixture;
    // The script writes ca.pem, server.pem and server.key into the fixture's folder.
    const std::string command =
        std::string("sh '") + VOREL_TEST_CA_SCRIPT + "' '" + fixture.dir.Path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    fixture.Stop();
    fixture.http.tlsCertificatePem = ReadAll(fixture.dir.File("server.pem"));
    fixture.http.tlsKeyPem = ReadAll(fixture.dir.File("server.key"));
    fixture.Start();
    // The server now speaks HTTPS on the same port number, so the root is built by hand with
    // https.
    const std::string root = "https://127.0.0.1:" + std::to_string(fixture.server->Port()) + "/";
    ZLibClass zlib;
    NetClass trusting(zlib, root);
    // Only this client trusts the test authority, so only it can complete the handshake.
    trusting.HttpClient().SetCertificateAuthorityFile(fixture.dir.File("ca.pem"));
    trusting.RegisterUser("alice", "pw");
    EXPECT_TRUE(trusting.IsLoggedIn());
    // Without the authority the certificate is refused by the client.
    NetClass doubting(zlib, root);
    EXPECT_THROW(doubting.Authenticate("alice", "pw"), Exception);
}

TEST(ServerCommandTest, UnknownWordsGetTheUsageAndStatusTwo) {
    TempDir dir;
    const std::string data = dir.File("data");
    // A port that cannot be served keeps a command that ignored the word from serving.
    const std::vector<std::string> noServe = {"--listen", "127.0.0.1:99999", "--data", data};
    auto serve = [&](std::vector<std::string> words) {
        words.insert(words.begin(), "serve");
        words.insert(words.end(), noServe.begin(), noServe.end());
        return words;
    };
    struct Case {
        std::vector<std::string> arguments;
        std::string named;
    };
    const std::vector<Case> cases = {
        {serve({"--bogus", "1"}), "--bogus"},
        {serve({"--max-per-adress", "10"}), "--max-per-adress"},
        {serve({"extra"}), "extra"},
        {{"add-user", "--data", data, "--name", "x", "--admn"}, "--admn"},
        {{"keygen", "--secret", dir.File("k"), "--public", dir.File("p"), "--force"}, "--force"},
        {{"launch"}, "launch"},
        {{"--bogus"}, "--bogus"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Command(c.arguments);
        EXPECT_EQ(outcome.code, 2) << c.named;
        EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
        // The error output must contain the full usage text as well as the unknown word.
        EXPECT_NE(outcome.err.find(ServerCommand::Help()), std::string::npos) << c.named;
    }
    // Neither the data folder nor the key was created, so each command refused its words before
    // doing anything.
    EXPECT_FALSE(std::filesystem::exists(data));
    EXPECT_FALSE(std::filesystem::exists(dir.File("k")));
}

namespace {

// lstat reads a link's own mode rather than its target's; the mask keeps the permission bits
// together with setuid, setgid and sticky.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Sets the process's umask for the scope, so that modes are those of the code.
class UmaskScope {
public:
    // umask returns the mask it replaces, which the destructor puts back.
    explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskScope() { ::umask(previous_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t previous_;
};

} // namespace

TEST(ServerCommandTest, KeygenCreatesTheSecretKeyForItsOwnerOnly) {
    // With umask 022, a file created without explicit permissions would come out as 0644, so 0600
    // on the secret shows that keygen sets the mode itself.
    const UmaskScope mask(022);
    TempDir dir;
    const std::string secret = dir.File("release.key");
    const std::string pub = dir.File("release.pub");
    ASSERT_EQ(Command({"keygen", "--secret", secret, "--public", pub}).code, 0);
    EXPECT_EQ(ModeOf(secret), 0600u);
    EXPECT_EQ(ModeOf(pub), 0644u);
    // The secret key is kept so the test can confirm, after the refused cases, that the file was
    // not rewritten.
    const std::string key = ReadAll(secret);
    EXPECT_EQ(key.size(), 129u);

    // An existing key is never replaced, and a link is never followed.
    const std::string victim = dir.File("victim");
    std::ofstream(victim) << "keep";
    const std::string link = dir.File("link.key");
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    struct Case {
        std::string secret, pub;
    };
    // The cases are: the existing secret, a link to an existing file, and a fresh secret whose
    // public half already exists. Each must fail without writing anything, and the third must not
    // leave fresh.key behind.
    const std::vector<Case> cases = {
        {secret, dir.File("other.pub")},
        {link, dir.File("other.pub")},
        {dir.File("fresh.key"), pub}, // the public half cannot be written
    };
    for (const auto& c : cases) {
        const Outcome outcome = Command({"keygen", "--secret", c.secret, "--public", c.pub});
        EXPECT_EQ(outcome.code, 1) << c.secret;
        EXPECT_NE(outcome.err.find("Cannot create"), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(ReadAll(secret), key);
    EXPECT_EQ(ReadAll(victim), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir.File("other.pub")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("fresh.key")));
}

TEST(ServerCommandTest, ANewDataFolderAndDatabaseAreTheOwnersOnly) {
    const UmaskScope mask(022);
    TempDir dir;
    const std::string data = dir.File("deeper/data");
    {
        SqliteStore store(data);
        store.AddBulletin("x"); // the write-ahead log exists while the store is open
        // The new folder gets 0700 and each database file 0600, despite the umask of 022.
        EXPECT_EQ(ModeOf(data), 0700u);
        for (const char* file : {"/vorel.sqlite", "/vorel.sqlite-wal", "/vorel.sqlite-shm"})
            EXPECT_EQ(ModeOf(data + file), 0600u) << file;
    }
    // An existing folder keeps the mode its owner gave it.
    const std::string shared = dir.File("shared");
    // The folder already exists with mode 0750 before the store opens it.
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 0750);
    SqliteStore store(shared);
    EXPECT_EQ(ModeOf(shared), 0750u);
    // Even in a folder the owner shares, the database file itself is created as 0600.
    EXPECT_EQ(ModeOf(shared + "/vorel.sqlite"), 0600u);
}
