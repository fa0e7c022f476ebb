#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace vorel {

// Keeps every open connection to its deadlines, so that clients sending or
// reading a byte now and then cannot hold the server's places: a request's
// headers must arrive within headerTime of its first byte, its body at
// minBodyRate once bodyGrace has passed, and its reply must be taken at
// minReplyRate once replyGrace has passed. Rates are measured over a window
// of the last half to whole grace, so a burst at the start buys no time
// later. A watchdog thread shuts down the
// socket of an overdue connection, and the HTTP library then closes it.
// When every place is taken, a new connection takes the place of the
// longest idle connection of the address that holds the most; with none
// idle it is refused.
class ConnectionWatch {
public:
    struct Settings {
        unsigned maxConnections = 1000;
        std::chrono::milliseconds headerTime{10'000};
        std::chrono::milliseconds bodyGrace{30'000};
        size_t minBodyRate = 2048; // bytes per second
        std::chrono::milliseconds tick{250};
        std::chrono::milliseconds replyGrace{10'000};
        size_t minReplyRate = 2048; // bytes per second the client takes
    };

    // One connection; the HTTP side keeps a pointer while it is open.
    class Entry;

    explicit ConnectionWatch(Settings settings);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // A new connection; its entry says whether it was admitted.
    Entry* Opened(int fd, std::string address);
    void Closed(Entry* entry);

    // A request's headers are in; its body follows.
    static void RequestBegan(Entry* entry);
    static void BodyArrived(Entry* entry, size_t bytes);
    // The request is answered or waits for work of the server: no deadline.
    static void Served(Entry* entry);
    // The reply is on its way: the client must take it in time.
    static void Replying(Entry* entry);
    // The reply went out (or the request was abandoned).
    static void RequestEnded(Entry* entry);
    static bool Admitted(const Entry* entry);
    // The request was answered before its body was read, so the client
    // may still be sending it when the connection closes.
    static void AnsweredBeforeBody(Entry* entry);
    static bool BodyLeftUnread(const Entry* entry);

    // From now on every connection without a request is closed at once.
    void CloseIdle();
    size_t Open();

private:
    void Watch();
    void Check(Entry& entry, std::chrono::steady_clock::time_point now);
    Entry* IdleVictim();

    Settings settings_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unordered_map<Entry*, std::unique_ptr<Entry>> entries_;
    std::unordered_map<std::string, unsigned> perAddress_;
    bool closingIdle_ = false;
    bool stopping_ = false;
    std::thread watchdog_;
};

} // namespace vorel
