/*
 * Checks PgTestCluster on an instance of its own, not the shared one, so the database counter
 * starts fresh. The tests confirm that databases are named t1 and t2 in turn, the data folder is
 * in the temporary directory, and the server listens only on loopback. Once the object is
 * destroyed, the server must refuse connections and its folder must be gone. Ask runs one query
 * and returns the first value of its first row, or a marker when connecting or querying fails.
 */
#include "PgTestCluster.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <string>

namespace vorel::test {
namespace {

std::string Ask(const std::string& connection, const char* sql) {
    const std::unique_ptr<PGconn, decltype(&PQfinish)> c(PQconnectdb(connection.c_str()),
                                                         &PQfinish);
    if (PQstatus(c.get()) != CONNECTION_OK)
        return "<no connection>";
    const std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(c.get(), sql), &PQclear);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        return "<failed>";
    return PQgetvalue(r.get(), 0, 0);
}

TEST(PgTestClusterTest, RunsPrivatelyAndStopsWithTheObject) {
    std::string connection;
    std::string folder;
    {
        PgTestCluster cluster;
        connection = cluster.NewDatabase();
        EXPECT_EQ(Ask(connection, "SELECT current_database()"), "t1");
        // The cluster's data lives in its own temporary folder, not a system one.
        folder = Ask(connection, "SHOW data_directory");
        EXPECT_EQ(folder.rfind(std::filesystem::temp_directory_path().string() + "/vorel-pg-", 0),
                  0u)
            << folder;
        EXPECT_EQ(Ask(connection, "SHOW listen_addresses"), "127.0.0.1");
        // A second database is another empty one.
        EXPECT_EQ(Ask(cluster.NewDatabase(), "SELECT current_database()"), "t2");
    }
    // The connection string outlives the cluster, and connecting with it must now fail.
    EXPECT_EQ(Ask(connection, "SELECT 1"), "<no connection>");
    EXPECT_FALSE(std::filesystem::exists(folder));
}

} // namespace
} // namespace vorel::test
