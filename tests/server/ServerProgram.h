#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace vorel::test {

// vorel-server run as a real process, its standard output read until it
// names the port it listens on. The output stays open until the end, since
// the server writes to it when it stops; a server still running then is
// killed.
class ServerProgram {
public:
    // errors: a file that takes the program's standard error (its log), or
    // empty to leave it to the test's.
    explicit ServerProgram(std::vector<std::string> arguments, const std::string& errors = {}) {
        int output[2];
        if (::pipe(output) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        if (!errors.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        output_ = output[0];
        const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)/");
        std::smatch match;
        char buffer[256];
        while (pid_ != 0 && !std::regex_search(printed_, match, listening)) {
            const ssize_t n = ::read(output_, buffer, sizeof buffer);
            if (n <= 0)
                return;
            printed_.append(buffer, static_cast<size_t>(n));
        }
        if (pid_ != 0)
            port_ = static_cast<uint16_t>(std::stoi(match[1].str()));
    }
    ~ServerProgram() {
        if (pid_ != 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0)
            ::close(output_);
    }
    ServerProgram(const ServerProgram&) = delete;
    ServerProgram& operator=(const ServerProgram&) = delete;

    bool Listening() const { return port_ != 0; }
    const std::string& Printed() const { return printed_; }
    uint16_t Port() const { return port_; }
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    void Signal(int signal) const { ::kill(pid_, signal); }
    // Whether the process is still there.
    bool Running() const { return pid_ != 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    // Waits for the process to end; its wait status, or -1.
    int Wait() {
        int status = 0;
        const bool ended = ::waitpid(pid_, &status, 0) == pid_;
        pid_ = 0;
        return ended ? status : -1;
    }

private:
    pid_t pid_ = 0;
    int output_ = -1;
    std::string printed_;
    uint16_t port_ = 0;
};

} // namespace vorel::test
