#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace vorel {

// Closes sockets whose peer may still be sending. Closing a socket with
// unread data makes the kernel answer with a reset, and a reset can reach
// the peer before it has read the reply already sent, which it then never
// sees. So the sending side is shut down at once (the reply goes out with
// an orderly end), and whatever still arrives is read and thrown away until
// the peer closes, or for at most `time` and `bytes`; only then is the
// socket closed. One thread serves every lingering socket; beyond `sockets`
// of them a socket is closed at once.
class LingeringCloser {
public:
    struct Settings {
        std::chrono::milliseconds time{2'000};
        size_t bytes = 64u << 20;
        size_t sockets = 256;
    };

    explicit LingeringCloser(Settings settings);
    // Closes every socket still lingering.
    ~LingeringCloser();
    LingeringCloser(const LingeringCloser&) = delete;
    LingeringCloser& operator=(const LingeringCloser&) = delete;

    // Takes ownership of the descriptor.
    void Close(int fd);
    // Sockets not closed yet.
    size_t Lingering();

private:
    struct Socket {
        int fd;
        std::chrono::steady_clock::time_point deadline;
        size_t bytesLeft;
        bool done;
    };

    void Run();
    // Reads what is there; false when the socket is done with.
    bool Drain(Socket& socket);
    void Wake();

    const Settings settings_;
    const int wake_;
    std::mutex mutex_;
    std::vector<Socket> arrived_; // handed over, not yet taken by the thread
    size_t count_ = 0;            // all sockets not closed yet
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace vorel
