/*
 * Owns one worker thread that drains and closes the sockets handed to it. Close half-shuts a
 * socket, queues it in arrived_ under the mutex, then signals the event descriptor so that the
 * thread's poll returns. The thread moves arrived sockets into its own list, closes those past
 * their deadline, polls the rest, drains the readable ones and closes those done. count_ covers
 * queued and owned sockets alike and drops only after they are closed; the destructor sets
 * stopping_, wakes the thread and joins it, and the thread then closes all it still holds.
 */
#include "server/LingeringCloser.h"

#include "foundation/Exception.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

namespace vorel {

namespace {

using Clock = std::chrono::steady_clock;

// Read from one socket per turn, so that a fast sender does not keep the
// others waiting.
constexpr size_t kTurnBytes = 1u << 20;

int NewWakeDescriptor() {
    // Non-blocking, so neither Wake's write nor the thread's read of the counter can stall.
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        throw Exception("Cannot create an event descriptor");
    return fd;
}

} // namespace

LingeringCloser::LingeringCloser(Settings settings)
    : settings_(settings), wake_(NewWakeDescriptor()), thread_([this] { Run(); }) {}

LingeringCloser::~LingeringCloser() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    Wake();
    thread_.join();
    ::close(wake_);
}

void LingeringCloser::Close(int fd) {
    ::shutdown(fd, SHUT_WR);
    {
        std::lock_guard lock(mutex_);
        // When stopping, or with settings_.sockets already lingering, the socket is closed here at
        // once; otherwise fd becomes -1 to mark it as handed over.
        if (!stopping_ && count_ < settings_.sockets) {
            arrived_.push_back({fd, Clock::now() + settings_.time, settings_.bytes, false});
            ++count_;
            fd = -1;
        }
    }
    if (fd >= 0)
        ::close(fd);
    else
        Wake();
}

size_t LingeringCloser::Lingering() {
    std::lock_guard lock(mutex_);
    return count_;
}

void LingeringCloser::Wake() {
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

void LingeringCloser::Run() {
    std::vector<Socket> sockets;
    std::vector<pollfd> polled;
    // Closes the sockets a test picks (each is asked once).
    auto closeWhere = [&](auto finished) {
        size_t closed = 0;
        std::erase_if(sockets, [&](const Socket& s) {
            if (!finished(s))
                return false;
            ::close(s.fd);
            ++closed;
            return true;
        });
        std::lock_guard lock(mutex_);
        count_ -= closed;
    };
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
            sockets.insert(sockets.end(), arrived_.begin(), arrived_.end());
            arrived_.clear();
        }
        const auto now = Clock::now();
        closeWhere([&](const Socket& s) { return s.deadline <= now; });
        polled.assign(1, pollfd{wake_, POLLIN, 0});
        auto next = Clock::time_point::max();
        for (const Socket& s : sockets) {
            polled.push_back(pollfd{s.fd, POLLIN, 0});
            next = std::min(next, s.deadline);
        }
        // With no sockets the thread sleeps until woken; otherwise until the nearest deadline,
        // rounded up so that it does not wake a millisecond early and poll again for nothing.
        int timeout = -1;
        if (!sockets.empty())
            timeout =
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
        // A poll failure other than an interrupted call ends the loop, and the thread then closes
        // every socket it holds.
        if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR)
            break;
        if (polled[0].revents != 0) {
            uint64_t ignored = 0;
            (void)!::read(wake_, &ignored, sizeof ignored);
        }
        // The sockets match the polled entries one past the wake descriptor.
        for (size_t i = 0; i < sockets.size(); ++i)
            sockets[i].done = polled[i + 1].revents != 0 && !Drain(sockets[i]);
        closeWhere([](const Socket& s) { return s.done; });
    }
    std::lock_guard lock(mutex_);
    for (const Socket& s : sockets)
        ::close(s.fd);
    for (const Socket& s : arrived_)
        ::close(s.fd);
    sockets.clear();
    arrived_.clear();
    count_ = 0;
}

bool LingeringCloser::Drain(Socket& socket) {
    std::array<char, 64u << 10> buffer;
    size_t turn = 0;
    // Example: with 1 MiB per turn and a 64 KiB buffer, a socket gets at most 16 full reads here
    // before the others get their turn at the next poll.
    while (turn < kTurnBytes) {
        const ssize_t n = ::recv(socket.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n > 0) {
            const auto got = static_cast<size_t>(n);
            // Spending the byte budget counts as done, and the socket is closed even if the peer
            // is still sending.
            if (got >= socket.bytesLeft)
                return false;
            socket.bytesLeft -= got;
            turn += got;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Nothing more for now; else the peer's end or a broken socket.
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
    return true;
}

} // namespace vorel
