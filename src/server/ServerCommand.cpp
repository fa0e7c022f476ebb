/*
 * Implements the vorel-server command line. Run picks a command by its first word, builds an
 * Options parser that accepts only that command's options, and calls one function per command.
 * Usage errors become the help text with status 2, and other failures become a one-line message
 * with status 1. The commands that touch data open a store through OpenStore: a PostgreSQL
 * database with --db, or else a SQLite folder with --data. serve turns options into the request
 * handler's and HTTP server's settings, starts the server and waits for SIGINT or SIGTERM; the
 * other commands add users, bulletins and releases, make and use release signing keys, migrate a
 * folder into a database or add demo data.
 */
#include "server/ServerCommand.h"

#include "foundation/Exception.h"
#include "foundation/MemoryStreamClass.h"
#include "foundation/TextCodec.h"
#include "foundation/TextParsing.h"
#include "net/ZLibClass.h"
#include "server/Credentials.h"
#include "server/DemoData.h"
#include "server/DescriptorShares.h"
#include "server/HttpServer.h"
#include "server/PgStore.h"
#include "server/ReleaseSigner.h"
#include "server/RequestHandler.h"
#include "server/SqliteStore.h"
#include "server/StoreMigration.h"
#include "server/UserNames.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VOREL_SERVER_ROOT
// Used when the build gives no root; DefaultListen derives the default listen host and port from
// it.
#define VOREL_SERVER_ROOT "http://127.0.0.1:8080/"
#endif

namespace vorel {

namespace fs = std::filesystem;

namespace {

// The demo administrator's random password is never shown or logged: the
// operator who needs the account gives it a password of his own.
// store: the option that names the store, as add-user takes it.
void ReportDemo(const DemoData::Result& demo, const std::string& store, std::ostream& out) {
    // The printed command can be run as it stands; add-user then reads the new password from
    // standard input.
    out << "Demo data added: " << demo.Lessons << " lessons owned by the administrator "
        << demo.OwnerName << "; to use that account: vorel-server add-user " << store << " --name "
        << demo.OwnerName << " --admin" << std::endl;
}

// A word on the command line that the command does not know: answered with
// the usage text and exit status 2.
class UsageError : public Exception {
public:
    using Exception::Exception;
};

// Options "--name value" and flags "--name"; the first word is the command.
// Only the options the command names are accepted, so that a misspelt one is
// never silently ignored.
class Options {
public:
    // Parsing happens in the constructor, so a bad command line throws before the command does
    // anything. Word 0 is the command and is skipped. Flags are checked before valued options, so
    // a name in both lists counts as a flag, and a repeated option keeps its last value.
    Options(const std::vector<std::string>& arguments, const std::vector<std::string>& valued,
            const std::vector<std::string>& flags) {
        for (size_t i = 1; i < arguments.size(); ++i) {
            const std::string& a = arguments[i];
            // Every word must start with "--"; a bare word, such as a stray value, is a usage
            // error.
            if (a.rfind("--", 0) != 0)
                throw UsageError("Unexpected argument: " + a);
            const std::string name = a.substr(2);
            if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
                // A flag is stored as "1"; the commands only ask whether it is there, through Has.
                values_.insert_or_assign(name, std::string(1, '1'));
            } else if (std::find(valued.begin(), valued.end(), name) != valued.end()) {
                // A missing value is a plain Exception and not a UsageError, so it exits with
                // status 1 without the help text.
                if (i + 1 >= arguments.size())
                    throw Exception("Option --" + name + " needs a value");
                // The next word is taken as the value whatever it looks like: "serve --listen
                // --demo" sets listen to "--demo" and leaves the demo flag unset.
                values_[name] = arguments[++i];
            } else {
                throw UsageError("Unknown option for " + arguments[0] + ": " + a);
            }
        }
    }
    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    // Get cannot tell an absent option from one given as an empty string; only Has can.
    std::string Get(const std::string& name, const std::string& fallback = {}) const {
        const auto it = values_.find(name);
        return it == values_.end() ? fallback : it->second;
    }
    // An option given with an empty value counts as present here.
    std::string Require(const std::string& name) const {
        if (!Has(name))
            throw Exception("Missing option --" + name);
        return Get(name);
    }

private:
    std::map<std::string, std::string> values_;
};

// Reads the whole file into memory as bytes.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Exception("Cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// errno is read at the moment of the call, so this must come straight after the failing system
// call, before anything else can change errno.
std::string Failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Replaces an existing file. The stream is closed before it is checked, so a failed final flush
// also counts as a failed write. The mode is set only after the bytes are written.
void WriteFile(const std::string& path, const std::string& bytes, mode_t mode) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw Exception("Cannot write " + path);
    if (::chmod(path.c_str(), mode) != 0)
        throw Exception(Failure("Cannot set the permissions of", path));
}

// Creates path, which must not exist yet (nor be a symbolic link), with mode
// from the start, so that no other user ever sees its bytes.
void WriteNewFile(const std::string& path, const std::string& bytes, mode_t mode) {
    // O_EXCL refuses a path that exists and O_NOFOLLOW refuses a symbolic link as the last
    // component, so keygen never overwrites a key file or writes through a link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        throw Exception(Failure("Cannot create", path));
    size_t done = 0;
    bool ok = ::fchmod(fd, mode) == 0; // the umask may have taken bits the file needs
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write that returns zero ends the loop as a failure, while an interrupted write is
        // retried.
        ok = n > 0 || (n < 0 && errno == EINTR);
        if (n > 0)
            done += static_cast<size_t>(n);
    }
    // A file reported as written has reached the disk before the command succeeds.
    ok = ok && ::fsync(fd) == 0;
    // The message is built before close and unlink run, because either can change errno.
    const std::string failure = ok ? std::string() : Failure("Cannot write", path);
    if (::close(fd) != 0 && ok)
        throw Exception(Failure("Cannot write", path));
    // The partly written file is removed, so no truncated file stays behind.
    if (!ok) {
        ::unlink(path.c_str());
        throw Exception(failure);
    }
}

std::string ReadSecretLine(std::istream& in) {
    std::string line;
    std::getline(in, line);
    // A line ending in CR LF loses its CR, so a password piped from a Windows text file matches
    // the one that was typed.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

void SplitListen(const std::string& listen, std::string& host, uint16_t& port) {
    // The last colon splits host from port, so only the part after it must be digits; ":8080"
    // gives an empty host and port 8080.
    const size_t colon = listen.rfind(':');
    if (colon == std::string::npos)
        throw Exception("--listen needs ADDRESS:PORT");
    host = listen.substr(0, colon);
    const std::string digits = listen.substr(colon + 1);
    // The cap of five digits keeps value inside int until the range check: "65535" passes, "65536"
    // fails the range check and "123456" is refused by its length. A non-digit sets -1, which then
    // stays -1.
    int value = digits.empty() || digits.size() > 5 ? -1 : 0;
    for (char c : digits)
        value = value >= 0 && c >= '0' && c <= '9' ? value * 10 + (c - '0') : -1;
    if (value < 0 || value > 65535)
        throw Exception("--listen needs ADDRESS:PORT with a port from 0 to 65535: " + listen);
    port = static_cast<uint16_t>(value);
}

// A whole number option within bounds, or fallback when it is not given.
int64_t Number(const Options& options, const std::string& name, int64_t low, int64_t high,
               int64_t fallback) {
    if (!options.Has(name))
        return fallback;
    // ParseNumber checks both form and range; when it refuses a value, the message names the
    // option and its bounds.
    const auto value = ParseNumber(options.Get(name), low, high, NumberForm::Typed);
    if (!value)
        throw Exception("--" + name + " needs a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high));
    return *value;
}

// The store named by --db (a PostgreSQL database) or else --data (a SQLite
// data folder, vorel-data when neither is given and fallback is set). A
// server on a database keeps copies of the files it sends (--file-cache-mb,
// 0 for none) in --file-cache or a folder under the temporary folder, and
// a serving one remembers sessions and file rows between requests.
// A serving store needs a database connection per thread that may use it
// at once (threads), and shares the database server with --processes.
std::unique_ptr<ServerStore> OpenStore(const Options& options, bool fallback,
                                       const std::function<void(const std::string&)>& log = {},
                                       int64_t fileCacheBytes = 0, bool serving = false,
                                       unsigned threads = 0) {
    // --db and --data together are a usage error. With neither, serve falls back to vorel-data,
    // while the other commands pass fallback as false and so require --data.
    if (options.Has("db")) {
        if (options.Has("data"))
            throw UsageError("--db and --data exclude each other");
        PgStore::Options settings;
        settings.log = log;
        settings.fileCacheBytes = fileCacheBytes;
        settings.fileCacheDirectory = options.Get("file-cache", "");
        settings.rememberRows = serving;
        // A thread count of 0 keeps the pool's own connection limit.
        if (threads > 0)
            settings.pool.maxConnections = threads;
        // --processes is read only on the database path.
        settings.processes = static_cast<size_t>(Number(options, "processes", 1, 10000, 1));
        return std::make_unique<PgStore>(options.Get("db"), settings);
    }
    SqliteStore::Options settings;
    settings.log = log;
    return std::make_unique<SqliteStore>(
        fallback ? options.Get("data", "vorel-data") : options.Require("data"), settings);
}

int Serve(const Options& options, std::ostream& out, std::ostream& err) {
    // Descriptors are shared out from the hard limit.
    DescriptorShares::RaiseLimit();
    // Every option is checked before the data directory is touched.
    RequestHandler::Settings rules;
    // The option is given in minutes and the setting is kept in milliseconds: the default of
    // 7,200,000 ms shows as 120 minutes, and --session-minutes 30 gives 1,800,000 ms. The upper
    // bound is one year of minutes.
    rules.sessionIdleMs =
        Number(options, "session-minutes", 1, 60 * 24 * 365, rules.sessionIdleMs / 60'000) * 60'000;
    HttpServer::Settings settings;
    SplitListen(options.Get("listen", ServerCommand::DefaultListen()), settings.address,
                settings.port);
    // The certificate and key are given together or not at all. When they are given, both files
    // are read here, so an unreadable one stops serve before the store is opened.
    if (options.Has("tls-cert") != options.Has("tls-key"))
        throw Exception("--tls-cert and --tls-key go together");
    if (options.Has("tls-cert")) {
        settings.tlsCertificatePem = ReadFile(options.Get("tls-cert"));
        settings.tlsKeyPem = ReadFile(options.Get("tls-key"));
    }
    settings.trustForwardedFor = options.Has("behind-proxy");
    // Each of these numbers falls back to the HttpServer default when absent and is checked
    // against its bounds, so a value out of range stops serve before anything is opened.
    settings.threads = static_cast<unsigned>(Number(options, "threads", 1, 256, settings.threads));
    settings.maxConnections = static_cast<unsigned>(
        Number(options, "max-connections", 1, 100000, settings.maxConnections));
    settings.maxPerAddress = static_cast<unsigned>(
        Number(options, "max-per-address", 1, 100000, settings.maxPerAddress));
    settings.idleSeconds =
        static_cast<unsigned>(Number(options, "idle-seconds", 1, 3600, settings.idleSeconds));
    // Megabytes become bytes by a shift of 20: the default of 1024 gives 1 GiB, 0 keeps no cache,
    // and even the upper bound of 2^30 MB still fits in int64 after the shift.
    const int64_t fileCacheBytes = Number(options, "file-cache-mb", 0, 1 << 30, 1024) << 20;
    // The default is the server's own byte limit rounded down to whole megabytes, and the cap of
    // 2047 MB keeps the result below 2^31 bytes. Each address may spool one such body plus 16 MB,
    // so --max-body-mb 100 allows 116 MB per address.
    settings.maxBodyBytes = static_cast<size_t>(
        Number(options, "max-body-mb", 1, 2047, static_cast<int64_t>(settings.maxBodyBytes >> 20))
        << 20);
    // One upload of the largest size per address, at most --spool-mb of
    // them at once, and never into the last --spool-floor-mb of the disk.
    settings.spill.perAddressBytes = settings.maxBodyBytes + (uint64_t{16} << 20);
    // Both spool limits are given in megabytes and shifted to bytes as uint64_t; their defaults
    // are the HTTP server's own, rounded down to megabytes.
    settings.spill.totalBytes =
        static_cast<uint64_t>(Number(options, "spool-mb", 1, int64_t{1} << 30,
                                     static_cast<int64_t>(settings.spill.totalBytes >> 20)))
        << 20;
    settings.spill.freeFloorBytes =
        static_cast<uint64_t>(Number(options, "spool-floor-mb", 0, int64_t{1} << 30,
                                     static_cast<int64_t>(settings.spill.freeFloorBytes >> 20)))
        << 20;

    // The mutex and err are declared before the server and the store, so they outlive both, since
    // locals are destroyed in reverse order. The lock keeps lines written by different threads
    // whole.
    std::mutex logMutex;
    settings.log = [&](const std::string& line) {
        std::lock_guard lock(logMutex);
        err << line << '\n' << std::flush;
    };
    const fs::path data = options.Get("data", "vorel-data");
    // The HTTP threads, the hashing threads, a catalog upload's lock and a
    // purge may each hold a connection.
    const auto opened = OpenStore(options, true, settings.log, fileCacheBytes, true,
                                  settings.threads + settings.hashing.threads + 2);
    ServerStore& store = *opened;
    // Large request bodies wait in the data folder (in the temporary folder
    // when the store is a database).
    settings.spoolDirectory = options.Has("db") ? fs::temp_directory_path() : data;
    Credentials credentials;
    // Demo data is added only to a store without a catalog, so restarting with --demo leaves an
    // existing catalog alone.
    if (options.Has("demo") && !DemoData::HasCatalog(store)) {
        // With --db there is no data folder; the demo's scratch files go to
        // the temporary folder. The connection string may hold a password,
        // so it is not repeated.
        const bool database = options.Has("db");
        // The process id keeps the scratch folders of servers that share one temporary folder
        // apart.
        const fs::path work =
            database ? fs::temp_directory_path() / ("vorel-demo-work-" + std::to_string(::getpid()))
                     : data / "demo-work";
        const auto demo = DemoData::Create(store, credentials, work);
        ReportDemo(demo, database ? "--db DATABASE" : "--data " + data.string(), out);
    }
    ServerClock clock;
    // The handler keeps references to store, credentials and clock; all three are declared before
    // it and so outlive it.
    RequestHandler handler(store, credentials, clock, rules);
    // Block the stop signals before the server's threads start, so that
    // only sigwait receives them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    HttpServer::KeepAllocatorMemory();
    // When Serve returns, the server is destroyed first, before the handler and the store it uses.
    HttpServer server(handler, settings);
    // The scheme follows whether a TLS key was loaded, and the port is taken from the server
    // object.
    out << "vorel-server listening on " << (settings.tlsKeyPem.empty() ? "http" : "https") << "://"
        << settings.address << ":" << server.Port() << "/Vorel/QuorinV7.php" << std::endl;
    int signal = 0;
    // Blocks until SIGINT or SIGTERM arrives; the server stops the same way for either one.
    sigwait(&stop, &signal);
    out << "vorel-server stopping" << std::endl;
    return 0;
}

int AddUser(const Options& options, std::istream& in, std::ostream& out) {
    const auto opened = OpenStore(options, false);
    ServerStore& store = *opened;
    Credentials credentials;
    // Only a name that matches no existing account must pass UserNames::AllowedForNew; an existing
    // account is updated under its name as found.
    const std::string name = Local(options.Require("name"));
    auto existing = store.FindUser(name);
    if (!existing && !UserNames::AllowedForNew(name))
        throw Exception("Not a valid user name: at most 64 bytes, no white space at either end, "
                        "no control characters");
    out << "Password (one line on standard input): " << std::flush;
    // The client sends passwords as 8-bit text; the typed UTF-8 is stored so.
    const std::string password = Local(ReadSecretLine(in));
    const bool admin = options.Has("admin");
    if (existing) {
        // The admin flag is set from --admin on every update, so updating an administrator without
        // --admin takes his rights away. Dropping his sessions ends each log-in made under the old
        // password.
        store.SetPassword(existing->Id, credentials.Hash(password));
        store.SetAdmin(existing->Id, admin);
        store.DropUserSessions(existing->Id);
        out << "\nUser updated" << std::endl;
    } else {
        if (!store.CreateUser(name, credentials.Hash(password), admin))
            throw Exception("A user with a look-alike name exists already");
        out << "\nUser added" << std::endl;
    }
    return 0;
}

int AddBulletin(const Options& options, std::ostream& out) {
    const auto opened = OpenStore(options, false);
    ServerStore& store = *opened;
    // --file takes precedence over --text; --text is required only when --file is absent.
    const std::string text =
        options.Has("file") ? ReadFile(options.Get("file")) : options.Require("text");
    const int64_t id = store.AddBulletin(Local(text));
    out << "Bulletin " << id << " added" << std::endl;
    return 0;
}

int AddRelease(const Options& options, std::ostream& out) {
    const auto opened = OpenStore(options, false);
    ServerStore& store = *opened;
    // This is called first so that a missing --version is an error, not Number's fallback of 0.
    options.Require("version");
    const int64_t version = Number(options, "version", 0, 2147483647, 0);
    const std::string label = options.Require("label");
    // The label must be a single word of 1 to 64 bytes, as a version text such as 0.1.32-320 is.
    if (label.empty() || label.size() > 64 || label.find(' ') != std::string::npos)
        throw Exception("The label must be one word of at most 64 bytes");
    const std::string package = ReadFile(options.Require("package"));
    // Reads back the version text the package was signed with; a package that carries none is
    // refused.
    const auto signedVersion = ReleaseSigner::SignedVersion(package);
    if (!signedVersion)
        throw Exception("The package is not signed with its version (make it with sign-release)");
    // The client refuses a package whose signed version differs from the
    // label it was offered under.
    if (*signedVersion != label)
        throw Exception("The package is signed as version " + *signedVersion +
                        ", not as the label " + label);
    // Without --public-key only the signed version is compared with the label. With it, the
    // package must also verify against that key.
    if (options.Has("public-key") &&
        !ReleaseSigner::Verify(package, ReadFile(options.Get("public-key"))))
        throw Exception("The package's signature does not verify with that public key");
    // The package is stored compressed, together with its label and the version number that
    // clients are compared with.
    const int64_t id = store.AddRelease(version, Local(label), ZLibClass::Compressed(package));
    out << "Release " << id << " (version " << version << ") added" << std::endl;
    return 0;
}

int Keygen(const Options& options, std::ostream& out) {
    const std::string secret = options.Require("secret");
    const std::string publicFile = options.Require("public");
    const auto keys = ReleaseSigner::GenerateKeys();
    // The secret key is written first, readable by its owner only, and the public key after it,
    // readable by all; each file holds its hex text and a newline.
    WriteNewFile(secret, keys.SecretHex + "\n", 0600);
    try {
        WriteNewFile(publicFile, keys.PublicHex + "\n", 0644);
    } catch (const Exception&) {
        // A secret key without its public half is of no use.
        ::unlink(secret.c_str());
        throw;
    }
    out << "Public key (for VOREL_UPDATE_PUBLIC_KEY): " << keys.PublicHex << std::endl;
    return 0;
}

int SignRelease(const Options& options, std::ostream& out) {
    const std::string secret = ReadFile(options.Require("key"));
    const std::string package =
        ReleaseSigner::Sign(ReadFile(options.Require("in")), options.Require("label"), secret);
    // Unlike keygen, this replaces an existing output file, and its mode is set after the bytes
    // are written.
    WriteFile(options.Require("out"), package, 0644);
    out << "Signed package written: " << package.size() << " bytes" << std::endl;
    return 0;
}

int Migrate(const Options& options, std::ostream& out) {
    const fs::path from = options.Require("from");
    const std::string to = options.Require("to");
    // Progress lines go to out as StoreMigration reports them; the counts printed below are the
    // ones it returns once copying and verifying are done.
    const auto counts =
        StoreMigration::Run(from, to, [&](const std::string& line) { out << line << std::endl; });
    out << "Copied and verified: " << counts.rows << " rows, " << counts.files << " files"
        << std::endl;
    return 0;
}

int Demo(const Options& options, std::ostream& out) {
    const fs::path data = options.Require("data");
    // The store is opened here as a SQLite folder, so this command never takes --db.
    SqliteStore store(data);
    // Unlike serve --demo, which skips a store that has a catalog, this command fails on one.
    if (DemoData::HasCatalog(store))
        throw Exception("The data directory has a catalog already");
    Credentials credentials;
    const auto demo = DemoData::Create(store, credentials, data / "demo-work");
    ReportDemo(demo, "--data " + data.string(), out);
    return 0;
}

} // namespace

// Derives host:port from the compiled root: the scheme and any path are cut off, a root without a
// port gets 443 when it starts with https and 80 otherwise, and a localhost host becomes the
// numeric loopback address. With the default root, this gives the loopback address with port 8080.
std::string ServerCommand::DefaultListen() {
    std::string root = VOREL_SERVER_ROOT;
    const size_t scheme = root.find("://");
    if (scheme != std::string::npos)
        root = root.substr(scheme + 3);
    root = root.substr(0, root.find('/'));
    if (root.find(':') == std::string::npos)
        root += std::string(VOREL_SERVER_ROOT).rfind("https", 0) == 0 ? ":443" : ":80";
    // substr(9) keeps the colon and the port that follow "localhost".
    if (root.rfind("localhost:", 0) == 0)
        root = "127.0.0.1" + root.substr(9);
    return root;
}

// The default listen address in this text is computed, so it follows the compiled root.
std::string ServerCommand::Help() {
    return "vorel-server: the server of the Vorel listening trainer\n"
           "\n"
           "  vorel-server serve [--listen ADDRESS:PORT] [--data DIR | --db DATABASE] [--demo]\n"
           "                     [--tls-cert FILE --tls-key FILE] [--behind-proxy]\n"
           "                     [--threads N] [--max-connections N] [--max-per-address N]\n"
           "                     [--idle-seconds N] [--max-body-mb N] [--session-minutes N]\n"
           "                     [--file-cache DIR] [--file-cache-mb N] [--processes N]\n"
           "                     [--spool-mb N] [--spool-floor-mb N]\n"
           "      Serves POST /Vorel/QuorinV7.php (default listen " +
           DefaultListen() +
           ", data directory vorel-data).\n"
           "      --db keeps everything in PostgreSQL (postgresql://... or a libpq\n"
           "      connection string), so that several server processes can share it.\n"
           "      --file-cache DIR, --file-cache-mb N: with --db, copies of the files sent\n"
           "      are kept in DIR (default: a folder in the temporary folder) up to N MB\n"
           "      (default 1024; 0 keeps none).\n"
           "      --processes N: with --db, how many server processes share the database\n"
           "      server; each opens at most its share of max_connections (default 1).\n"
           "      --spool-mb N, --spool-floor-mb N: large request bodies wait on disk, at\n"
           "      most N MB at once (default 1024) and never in the last N MB free (256).\n"
           "      --demo adds the demo data set to a store without a catalog.\n"
           "      --behind-proxy takes client addresses from X-Forwarded-For (set by the proxy).\n"
           "  vorel-server add-user (--data DIR | --db DATABASE) --name NAME [--admin]\n"
           "      Adds a user or sets his password (read as one line from standard input).\n"
           "  vorel-server add-bulletin (--data DIR | --db DATABASE) (--text TEXT | --file FILE)\n"
           "  vorel-server add-release (--data DIR | --db DATABASE) --version N --label WORD "
           "--package FILE\n"
           "                     [--public-key FILE]\n"
           "      Offers a signed program package to clients older than version N.\n"
           "  vorel-server migrate --from DIR --to DATABASE\n"
           "      Copies a data folder (stop its server first) into an empty PostgreSQL\n"
           "      database and verifies the copy row by row and byte by byte.\n"
           "  vorel-server demo --data DIR\n"
           "      Adds the demo data set (needs espeak-ng and lame).\n"
           "  vorel-server keygen --secret FILE --public FILE\n"
           "      Makes an Ed25519 key pair for signing releases. Keep the secret key\n"
           "      away from the server.\n"
           "  vorel-server sign-release --key SECRET-FILE --in PROGRAM --label VERSION\n"
           "                     --out PACKAGE\n"
           "      Signs the program together with its version text, as the version check\n"
           "      shows it (for example 0.1.32-320); add-release takes the same --label.\n"
           "  vorel-server --help\n";
}

int ServerCommand::Run(const std::vector<std::string>& arguments, std::istream& in,
                       std::ostream& out, std::ostream& err) {
    // With no arguments the help goes to out with status 2, while help that is asked for exits
    // with 0.
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h" ||
        arguments[0] == "help") {
        out << Help();
        return arguments.empty() ? 2 : 0;
    }
    try {
        const std::string& command = arguments[0];
        // Each command lists its own valued options and flags, so an option that one command takes
        // is a usage error for another.
        if (command == "serve")
            return Serve(Options(arguments,
                                 {"listen", "data", "db", "tls-cert", "tls-key", "threads",
                                  "max-connections", "max-per-address", "idle-seconds",
                                  "max-body-mb", "session-minutes", "file-cache", "file-cache-mb",
                                  "spool-mb", "spool-floor-mb", "processes"},
                                 {"demo", "behind-proxy"}),
                         out, err);
        if (command == "add-user")
            return AddUser(Options(arguments, {"data", "db", "name"}, {"admin"}), in, out);
        if (command == "add-bulletin")
            return AddBulletin(Options(arguments, {"data", "db", "text", "file"}, {}), out);
        if (command == "add-release")
            return AddRelease(
                Options(arguments, {"data", "db", "version", "label", "package", "public-key"}, {}),
                out);
        if (command == "migrate")
            return Migrate(Options(arguments, {"from", "to"}, {}), out);
        if (command == "demo")
            return Demo(Options(arguments, {"data"}, {}), out);
        if (command == "keygen")
            return Keygen(Options(arguments, {"secret", "public"}, {}), out);
        if (command == "sign-release")
            return SignRelease(Options(arguments, {"key", "in", "label", "out"}, {}), out);
        throw UsageError("Unknown command: " + command);
    } catch (const UsageError& e) {
        err << "vorel-server: " << e.Message() << "\n\n" << Help();
        return 2;
    } catch (const std::exception& e) {
        // Any other failure prints a single line and exits with status 1; the message is converted
        // with TextCodec::ToUtf8 before it is written.
        err << "vorel-server: " << TextCodec::ToUtf8(e.what()) << std::endl;
        return 1;
    }
}

} // namespace vorel
