#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace vorel::test {

// A private PostgreSQL cluster for one test program: initdb in a fresh
// temporary folder, the server on a free loopback port (its socket in that
// folder too), stopped and removed with the object. PostgreSQL refuses to run
// as root, so under root the cluster belongs to the unprivileged user
// "nobody". A watcher process stops the cluster should the test program die
// without running its destructors. No system-wide cluster is touched.
//
// With smallDiskBytes, the server runs in a mount namespace of its own with
// a tmpfs of that size as a tablespace, so that a test can fill the disk
// under its tables (only as root: mounting needs it, and PostgreSQL must
// run as another user).
class PgTestCluster {
public:
    // maxConnections: the server's max_connections (3 of them reserved for
    // superusers, as by default).
    explicit PgTestCluster(int64_t smallDiskBytes = 0, int maxConnections = 200);
    ~PgTestCluster();
    PgTestCluster(const PgTestCluster&) = delete;
    PgTestCluster& operator=(const PgTestCluster&) = delete;

    // The cluster of this test program, started on first use.
    static PgTestCluster& Shared();

    int Port() const { return port_; }
    // A libpq connection string for the named database.
    std::string ConnectionString(const std::string& database) const;
    // A new empty database; returns its connection string.
    std::string NewDatabase();

    // The server stopped (fast: sessions are ended), started again on the
    // same port, or both.
    void Stop();
    void Start();
    void Restart();

    // Whether a cluster with a small disk can run here.
    static bool SmallDiskPossible();
    // A new empty database whose tables live on the small disk.
    std::string NewDatabaseOnSmallDisk();
    // Fills the small disk to its last byte, or frees it again.
    void FillSmallDisk();
    void FreeSmallDisk();

private:
    void Run(const std::string& command, const std::string& what) const;
    std::string AsOwner(const std::string& command) const;
    std::string PgCtl(const std::string& action) const;

    std::filesystem::path folder_;
    std::filesystem::path data_;
    std::filesystem::path small_;
    std::string bin_;
    std::string settings_;
    int port_ = 0;
    int databases_ = 0;
    bool running_ = false;
    bool tablespace_ = false;
};

} // namespace vorel::test
