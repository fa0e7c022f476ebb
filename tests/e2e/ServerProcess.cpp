/*
 * Runs the vorel-server program as a child process for end-to-end tests. The loopback port is
 * picked once at construction, and the serve command line names either the data directory or a
 * database connection. Output collects everything read from the process into output_, so Start,
 * AwaitOutput, Kill and Stop all read through it, and later searches still see earlier text. Tool
 * runs a separate one-shot sub-command fed through standard input.
 */
#include "ServerProcess.h"

#include <QElapsedTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vorel::test {

namespace {

QStringList Arguments(const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    return list;
}

} // namespace

ServerProcess::ServerProcess(std::filesystem::path dataDirectory)
    : data_(std::move(dataDirectory)), port_(FreePort()) {
    // Merged channels put standard error into readAll, so Output holds both streams.
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

ServerProcess::~ServerProcess() {
    Stop();
}

int ServerProcess::FreePort() {
    // The kernel names a free port; the server binds it moments later.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The zeroed sin_port asks the kernel for any free port on bind; getsockname then reads the
    // chosen port back into address.
    if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("no free loopback port");
    ::close(probe);
    // Kept in port_ for the object's life, so every restart listens on the same Root.
    return ntohs(address.sin_port);
}

std::string ServerProcess::Root() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::vector<std::string> ServerProcess::StoreOptions() const {
    // Once a connection string is set, it takes precedence over the data directory.
    if (!database_.empty())
        return {"--db", database_};
    return {"--data", data_.string()};
}

bool ServerProcess::Start(bool demo) {
    std::vector<std::string> arguments = {"serve", "--listen", "127.0.0.1:" + std::to_string(port_),
                                          "--threads", "2"};
    for (const std::string& option : StoreOptions())
        arguments.push_back(option);
    // The file cache in the test's folder, not the temporary folder.
    if (!database_.empty()) {
        arguments.push_back("--file-cache");
        arguments.push_back((data_ / "file-cache").string());
    }
    if (demo)
        arguments.push_back("--demo");
    // Only text after this offset counts, so a "listening on" line from an earlier run in output_
    // does not end the wait early.
    const size_t earlier = Output().size();
    process_.start(QStringLiteral(VOREL_SERVER_PROGRAM), Arguments(arguments));
    if (!process_.waitForStarted(10000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // The demo set is spoken before the server listens.
    while (clock.elapsed() < 120000) {
        if (Output().find("listening on", earlier) != std::string::npos)
            return true;
        if (!Running())
            return false;
        process_.waitForReadyRead(200);
    }
    return false;
}

std::string ServerProcess::Output() {
    if (process_.isOpen())
        output_ += process_.readAll().toStdString();
    return output_;
}

bool ServerProcess::AwaitOutput(const std::string& text) {
    QElapsedTimer clock;
    clock.start();
    while (Output().find(text) == std::string::npos) {
        // One last search after a timeout or exit catches text that arrived in the final read.
        if (clock.elapsed() > 10000 || !Running())
            return Output().find(text) != std::string::npos;
        process_.waitForReadyRead(100);
    }
    return true;
}

void ServerProcess::Kill() {
    if (!Running())
        return;
    process_.kill();
    process_.waitForFinished(10000);
    // Drains the last lines, so Output after a kill includes what the server wrote before dying.
    Output();
}

void ServerProcess::Stop() {
    if (!Running())
        return;
    process_.terminate();
    // Asks the server to end first, and forces it only after 10 s without exit.
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(10000);
    }
    Output();
}

std::string ServerProcess::Tool(const std::vector<std::string>& arguments,
                                const std::string& input) {
    QProcess tool;
    tool.start(QStringLiteral(VOREL_SERVER_PROGRAM), Arguments(arguments));
    tool.write(input.data(), static_cast<qint64>(input.size()));
    // Closing the write channel gives the sub-command end of input, for example after a password
    // line for add-user.
    tool.closeWriteChannel();
    // A timeout of 60 s, a crash or a nonzero exit code all raise, with the sub-command's standard
    // error in the message.
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        throw std::runtime_error("vorel-server " + arguments.front() +
                                 " failed: " + tool.readAllStandardError().toStdString());
    return tool.readAllStandardOutput().toStdString();
}

} // namespace vorel::test
