#pragma once

#include <QProcess>

#include <filesystem>
#include <string>
#include <vector>

namespace vorel::test {

// The real vorel-server program on a free loopback port with its own data
// directory (or a PostgreSQL database); stopped (and waited for) at the
// latest by the destructor.
class ServerProcess {
public:
    explicit ServerProcess(std::filesystem::path dataDirectory);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Serves a PostgreSQL database (a libpq connection string) instead of
    // the data directory from the next start on.
    void UseDatabase(std::string connection) { database_ = std::move(connection); }
    // The options that name the store, for the administration sub-commands.
    std::vector<std::string> StoreOptions() const;

    // Starts serving (with the demo set the first time) and returns once the
    // server listens; false when it ended or did not answer in time.
    bool Start(bool demo);
    // Ends the server at once, as a crash or a power cut would.
    void Kill();
    void Stop();
    bool Running() const { return process_.state() != QProcess::NotRunning; }

    // "http://127.0.0.1:PORT/" (the same port across restarts).
    std::string Root() const;
    const std::filesystem::path& Data() const { return data_; }
    // What the server wrote so far (standard output and error).
    std::string Output();
    // Waits up to 10 s for the server to write text; whether it did.
    bool AwaitOutput(const std::string& text);

    // Runs an administration sub-command on the same data directory (or any
    // other sub-command); returns its standard output, or raises when it fails.
    static std::string Tool(const std::vector<std::string>& arguments,
                            const std::string& input = {});

private:
    static int FreePort();

    std::filesystem::path data_;
    std::string database_;
    int port_;
    QProcess process_;
    std::string output_;
};

} // namespace vorel::test
