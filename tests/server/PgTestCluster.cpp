/*
 * Builds and runs a private PostgreSQL cluster for tests by running shell commands. Run treats any
 * nonzero exit as an error, and AsOwner wraps each command so that under root it runs as kOwner.
 * The constructor works through these steps in order: it makes a temporary folder and, under root,
 * hands it to that owner; it starts a watcher that cleans up if the program dies; then it runs
 * initdb, builds the server settings, prepares an optional tmpfs inside a mount namespace and
 * starts the server, retrying with a new port. PgCtl puts together every pg_ctl call from the
 * stored port and settings. NewDatabase and NewDatabaseOnSmallDisk name databases from one shared
 * counter.
 */
#include "PgTestCluster.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#ifndef VOREL_PG_BIN
#define VOREL_PG_BIN "/usr/lib/postgresql/15/bin"
#endif

namespace vorel::test {
namespace fs = std::filesystem;
namespace {

// The account that owns the folder and runs PostgreSQL when the program runs as root.
const char* kOwner = "nobody";

int FreeLoopbackPort() {
    // Binding to port 0 lets the kernel pick a free port, and getsockname reads it back. The
    // socket is then closed, so the port is known to be free only at that moment.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    // Any failed step leaves port at 0.
    if (port == 0)
        throw std::runtime_error("PgTestCluster: no free loopback port");
    return port;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

PgTestCluster::PgTestCluster(int64_t smallDiskBytes, int maxConnections) : bin_(VOREL_PG_BIN) {
    std::string pattern = (fs::temp_directory_path() / "vorel-pg-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so folder_ takes the generated name.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("PgTestCluster: cannot make a temporary folder");
    folder_ = pattern;
    data_ = folder_ / "data";
    if (::geteuid() == 0) {
        const passwd* owner = ::getpwnam(kOwner);
        // Under root, initdb runs as kOwner and has to be able to create data inside this folder.
        if (!owner || ::chown(folder_.c_str(), owner->pw_uid, owner->pw_gid) != 0)
            throw std::runtime_error("PgTestCluster: cannot give the folder to " +
                                     std::string(kOwner));
    }
    // Should this program die before its destructors run, the watcher stops
    // the cluster and removes the folder once the program has gone.
    Run("setsid sh -c " +
            Quoted("while [ -d /proc/" + std::to_string(::getpid()) + " ]; do sleep 1; done; " +
                   AsOwner(Quoted(bin_ + "/pg_ctl") + " -D " + Quoted(data_.string()) +
                           " -s -m immediate stop") +
                   "; rm -rf " + Quoted(folder_.string())) +
            " >/dev/null 2>&1 </dev/null &",
        "the cluster watcher");
    // Superuser vorel with trust authentication, so the connection strings need no password.
    Run(AsOwner(Quoted(bin_ + "/initdb") + " -D " + Quoted(data_.string()) +
                " -U vorel -A trust -E UTF8 --locale=C --no-sync >" +
                Quoted((folder_ / "initdb.log").string()) + " 2>&1"),
        "initdb");
    // Durability is not what these tests measure; the cluster dies with them.
    settings_ = " -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
                " -c listen_addresses=127.0.0.1 -c max_connections=" +
                std::to_string(maxConnections) + " -c unix_socket_directories=" + folder_.string();
    std::string mountSmallDisk;
    if (smallDiskBytes > 0) {
        if (!SmallDiskPossible())
            throw std::runtime_error("PgTestCluster: a small disk needs root and unshare");
        small_ = folder_ / "small";
        fs::create_directory(small_);
        const passwd* owner = ::getpwnam(kOwner);
        // The postmaster stays in the namespace, and the tmpfs with it.
        mountSmallDisk = "mount -t tmpfs -o size=" + std::to_string(smallDiskBytes) +
                         ",mode=0700,uid=" + std::to_string(owner->pw_uid) +
                         ",gid=" + std::to_string(owner->pw_gid) + " vorel-small " +
                         Quoted(small_.string()) + " && ";
    }
    for (int attempt = 0; !running_; ++attempt) {
        // A new port on each attempt, because the one checked may be taken again before the server
        // binds it.
        port_ = FreeLoopbackPort();
        try {
            const std::string start = PgCtl("start");
            Run(small_.empty() ? start
                               : "unshare --mount --propagation private sh -c " +
                                     Quoted(mountSmallDisk + start),
                "pg_ctl start");
            running_ = true;
        } catch (const std::exception&) {
            // Three attempts (0, 1, 2); the last failure propagates.
            if (attempt == 2)
                throw;
        }
    }
}

PgTestCluster::~PgTestCluster() {
    if (running_)
        std::system((AsOwner(Quoted(bin_ + "/pg_ctl") + " -D " + Quoted(data_.string()) +
                             " -s -m immediate stop") +
                     " >/dev/null 2>&1")
                        .c_str());
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string PgTestCluster::PgCtl(const std::string& action) const {
    // -w waits until the action completes, -m fast ends sessions on stop, and -o passes the stored
    // port and settings, so Start and Restart reuse the same port.
    return AsOwner(Quoted(bin_ + "/pg_ctl") + " -D " + Quoted(data_.string()) + " -w -s -l " +
                   Quoted((folder_ / "server.log").string()) + " -m fast -o " +
                   Quoted("-p " + std::to_string(port_) + settings_) + " " + action);
}

void PgTestCluster::Stop() {
    Run(PgCtl("stop"), "pg_ctl stop");
}

void PgTestCluster::Start() {
    Run(PgCtl("start"), "pg_ctl start");
}

void PgTestCluster::Restart() {
    Run(PgCtl("restart"), "pg_ctl restart");
}

PgTestCluster& PgTestCluster::Shared() {
    // A function-local static: built on the first call and destroyed at program exit, which stops
    // the cluster.
    static const auto cluster = std::make_unique<PgTestCluster>();
    return *cluster;
}

std::string PgTestCluster::ConnectionString(const std::string& database) const {
    return "host=127.0.0.1 port=" + std::to_string(port_) + " user=vorel dbname=" + database +
           " connect_timeout=10";
}

std::string PgTestCluster::NewDatabase() {
    std::string name = "t";
    // Pre-incremented, so the first database is t1; the s databases take numbers from the same
    // counter.
    name += std::to_string(++databases_);
    Run(Quoted(bin_ + "/createdb") + " -h 127.0.0.1 -p " + std::to_string(port_) + " -U vorel " +
            name,
        "createdb");
    return ConnectionString(name);
}

bool PgTestCluster::SmallDiskPossible() {
    // Mounting and the unshare call need root, and PostgreSQL has to run as kOwner.
    return ::geteuid() == 0 && ::getpwnam(kOwner) != nullptr &&
           std::system("unshare --mount true >/dev/null 2>&1") == 0;
}

std::string PgTestCluster::NewDatabaseOnSmallDisk() {
    std::string name = "s";
    name += std::to_string(++databases_);
    const std::string psql = Quoted(bin_ + "/psql") + " -q -h 127.0.0.1 -p " +
                             std::to_string(port_) + " -U vorel -d postgres -c ";
    // The tablespace is created on the first call only; if that fails, Run throws before the flag
    // is set.
    if (!tablespace_)
        Run(psql + Quoted("CREATE TABLESPACE small LOCATION '" + small_.string() + "'"),
            "CREATE TABLESPACE");
    tablespace_ = true;
    Run(psql + Quoted("CREATE DATABASE " + name + " TABLESPACE small"), "CREATE DATABASE");
    return ConnectionString(name);
}

// The small disk as the test program sees it: through the postmaster's
// root, which is in the namespace that has the tmpfs mounted.
namespace {
fs::path SeenFromOutside(const fs::path& data, const fs::path& small) {
    // The first line of postmaster.pid is the postmaster's pid, and /proc/<pid>/root shows the
    // files as that process sees them, mounts of its namespace included.
    std::ifstream pidFile(data / "postmaster.pid");
    std::string pid;
    std::getline(pidFile, pid);
    // relative_path drops the leading slash; appending an absolute path would replace the whole
    // prefix.
    return fs::path("/proc") / pid / "root" / small.relative_path() / "filler";
}
} // namespace

void PgTestCluster::FillSmallDisk() {
    std::ofstream filler(SeenFromOutside(data_, small_), std::ios::binary);
    const std::string block(64 << 10, 'f');
    // Bounded: the disk is small, and a write past its end fails.
    for (int i = 0; i < 16384 && filler.write(block.data(), block.size()); ++i) {
    }
}

void PgTestCluster::FreeSmallDisk() {
    fs::remove(SeenFromOutside(data_, small_));
}

std::string PgTestCluster::AsOwner(const std::string& command) const {
    if (::geteuid() != 0)
        return command;
    // The whole command runs in sh -c, so redirections inside it also run as kOwner.
    return "runuser -u " + std::string(kOwner) + " -- sh -c " + Quoted(command);
}

void PgTestCluster::Run(const std::string& command, const std::string& what) const {
    // The error names the folder, where initdb.log and server.log are kept.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("PgTestCluster: " + what + " failed (see " + folder_.string() +
                                 ")");
}

} // namespace vorel::test
