/*
 * Tracks each open connection in an Entry. Request threads report its state through atomics, while
 * a watchdog thread started in the constructor wakes every tick under mutex_ and shuts down
 * connections that are overdue: a body arriving too slowly, a reply the client does not take, or a
 * new request whose header lingers. Opened admits a connection up to maxConnections, evicting an
 * idle one from the address with the most connections, and Closed frees the entry. The non-atomic
 * Entry fields are touched only while mutex_ is held. Dropping only shuts the socket down; the
 * entry stays until Closed.
 */
#include "server/ConnectionWatch.h"

#include "server/TcpProgress.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <optional>

namespace vorel {

namespace {

using Clock = std::chrono::steady_clock;

// Time points are stored as raw tick counts so they fit in std::atomic<int64_t>; FromTicks turns
// them back.
int64_t Ticks(Clock::time_point t) {
    return t.time_since_epoch().count();
}

Clock::time_point FromTicks(int64_t ticks) {
    return Clock::time_point(Clock::duration(ticks));
}

// Data that arrives this soon after a reply still belongs to it (the
// kernel's receive time is coarse).
constexpr auto kSlack = std::chrono::milliseconds(20);

} // namespace

class ConnectionWatch::Entry {
public:
    enum class State : int { Idle, Receiving, Served, Replying };

    Entry(int socket, std::string from, bool admit)
        : fd(socket), address(std::move(from)), admitted(admit) {}

    const int fd;
    const std::string address;
    const bool admitted;
    std::atomic<State> state{State::Idle};
    // Reset on each state change; TooSlow uses it as the key that restarts its window.
    std::atomic<int64_t> since{Ticks(Clock::now())}; // start of the state
    std::atomic<size_t> bodyBytes{0};
    std::atomic<bool> answeredEarly{false};
    // Watchdog only: first sign of a new request on an idle connection.
    std::optional<Clock::time_point> headerStart;
    bool dropped = false;
    // Watchdog only: the rate window of the state that began at windowOf.
    struct Mark {
        Clock::time_point time;
        uint64_t count = 0;
    };
    // -1 matches no real start, so the first TooSlow call opens a window.
    int64_t windowOf = -1;
    Mark windowStart;
    Mark windowMiddle;

    // Whether count (bytes so far) grows slower than rate a second over the
    // window, once grace has passed since the state began.
    bool TooSlow(Clock::time_point now, uint64_t count, std::chrono::milliseconds grace,
                 size_t rate) {
        const int64_t began = since;
        // A new state starts fresh marks at the state's beginning.
        if (windowOf != began) {
            windowOf = began;
            windowStart = windowMiddle = {FromTicks(began), count};
        }
        if (now - windowMiddle.time >= grace / 2) {
            windowStart = windowMiddle;
            windowMiddle = {now, count};
        }
        // Never too slow within grace of the state's start.
        if (now - FromTicks(began) <= grace)
            return false;
        const double seconds = std::chrono::duration<double>(now - windowStart.time).count();
        return static_cast<double>(count - windowStart.count) < seconds * static_cast<double>(rate);
    }
};

ConnectionWatch::ConnectionWatch(Settings settings)
    : settings_(settings), watchdog_([this] { Watch(); }) {}

// stopping_ is set under the lock so that Watch sees it once woken; the join ends the thread
// before the members are destroyed.
ConnectionWatch::~ConnectionWatch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    watchdog_.join();
}

ConnectionWatch::Entry* ConnectionWatch::Opened(int fd, std::string address) {
    std::lock_guard lock(mutex_);
    // Once CloseIdle has run, new connections are still recorded but not admitted, and Check drops
    // them after headerTime.
    bool admitted = !closingIdle_;
    // Connections on their way out do not count.
    size_t open = 0;
    for (const auto& [key, entry] : entries_)
        open += entry->dropped ? 0 : 1;
    // At the limit, an idle connection is shut down to make room. When none is idle, the new
    // connection is refused.
    if (admitted && open >= settings_.maxConnections) {
        Entry* victim = IdleVictim();
        admitted = victim != nullptr;
        if (victim) {
            victim->dropped = true;
            ::shutdown(victim->fd, SHUT_RDWR);
        }
    }
    auto entry = std::make_unique<Entry>(fd, address, admitted);
    Entry* raw = entry.get();
    entries_.emplace(raw, std::move(entry));
    // Counts every entry from the address, dropped ones included, until Closed; IdleVictim ranks
    // addresses by it.
    ++perAddress_[address];
    return raw;
}

// An entry not in the map is ignored. Erasing destroys the Entry, so the pointer is invalid
// afterwards.
void ConnectionWatch::Closed(Entry* entry) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(entry);
    if (it == entries_.end())
        return;
    const auto count = perAddress_.find(entry->address);
    if (count != perAddress_.end() && --count->second == 0)
        perAddress_.erase(count);
    entries_.erase(it);
}

// Dropped entries that are not yet closed are counted too.
size_t ConnectionWatch::Open() {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// Clears the body count and the early-answer flag left by the previous request on this connection.
void ConnectionWatch::RequestBegan(Entry* entry) {
    entry->bodyBytes = 0;
    entry->answeredEarly = false;
    entry->since = Ticks(Clock::now());
    entry->state = Entry::State::Receiving;
}

void ConnectionWatch::BodyArrived(Entry* entry, size_t bytes) {
    entry->bodyBytes += bytes;
}

// Served entries are skipped by Check while the server works on them.
void ConnectionWatch::Served(Entry* entry) {
    entry->state = Entry::State::Served;
}

void ConnectionWatch::Replying(Entry* entry) {
    entry->since = Ticks(Clock::now());
    entry->state = Entry::State::Replying;
}

void ConnectionWatch::RequestEnded(Entry* entry) {
    entry->since = Ticks(Clock::now());
    entry->state = Entry::State::Idle;
}

bool ConnectionWatch::Admitted(const Entry* entry) {
    return entry->admitted;
}

void ConnectionWatch::AnsweredBeforeBody(Entry* entry) {
    entry->answeredEarly = true;
}

bool ConnectionWatch::BodyLeftUnread(const Entry* entry) {
    return entry->answeredEarly;
}

// Checks every entry at once; with closingIdle_ set, every idle entry is overdue, while Receiving
// and Replying ones are still judged by their rates.
void ConnectionWatch::CloseIdle() {
    {
        std::lock_guard lock(mutex_);
        closingIdle_ = true;
        const auto now = Clock::now();
        for (auto& [key, entry] : entries_)
            Check(*entry, now);
    }
    wake_.notify_all();
}

// Idle: no request and no byte of one since the last reply.
ConnectionWatch::Entry* ConnectionWatch::IdleVictim() {
    // Prefers the address with the most connections, and among those the longest idle. For
    // example, address A with 3 connections loses one before address B with 1.
    Entry* victim = nullptr;
    unsigned victimCount = 0;
    for (auto& [key, entry] : entries_) {
        // An entry with headerStart already has a new request arriving, so it is not idle.
        if (entry->dropped || entry->state != Entry::State::Idle || entry->headerStart)
            continue;
        const unsigned count = perAddress_[entry->address];
        if (victim == nullptr || count > victimCount ||
            (count == victimCount && entry->since < victim->since)) {
            victim = entry.get();
            victimCount = count;
        }
    }
    return victim;
}

void ConnectionWatch::Watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Wakes every tick, or sooner when notified, and checks every entry while holding the
        // lock.
        wake_.wait_for(lock, settings_.tick);
        const auto now = Clock::now();
        for (auto& [key, entry] : entries_)
            Check(*entry, now);
    }
}

void ConnectionWatch::Check(Entry& entry, Clock::time_point now) {
    if (entry.dropped)
        return;
    bool overdue = false;
    const auto since = FromTicks(entry.since);
    switch (entry.state.load()) {
    case Entry::State::Served:
        return;
    case Entry::State::Receiving:
        overdue = entry.TooSlow(now, entry.bodyBytes, settings_.bodyGrace, settings_.minBodyRate);
        break;
    // TooSlow runs only when TcpProgress returns a value; the connection is overdue only if
    // acknowledged bytes grow too slowly and bytes are still waiting.
    case Entry::State::Replying: {
        // Only a reply the client holds up counts: one that waits for the
        // server (a slow store) leaves nothing unacknowledged.
        const auto sent = TcpProgress::Of(entry.fd);
        overdue =
            sent &&
            entry.TooSlow(now, sent->acknowledged, settings_.replyGrace, settings_.minReplyRate) &&
            sent->waiting > 0;
        break;
    }
    case Entry::State::Idle: {
        // A header start from before the current idle period belongs to a request that was
        // answered since.
        if (entry.headerStart && *entry.headerStart < since)
            entry.headerStart.reset(); // a later request was answered meanwhile
        if (!entry.headerStart) {
            tcp_info info{};
            socklen_t length = sizeof info;
            // tcpi_last_data_recv is the number of milliseconds since data last arrived. Idle
            // since t, data at t+5 ms still belongs to the old request, while data at t+50 ms
            // marks a new header.
            if (::getsockopt(entry.fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0) {
                const auto lastData = now - std::chrono::milliseconds(info.tcpi_last_data_recv);
                if (lastData > since + kSlack)
                    entry.headerStart = lastData;
            }
        }
        // A refused connection stays only long enough to be told so.
        overdue = closingIdle_ || (!entry.admitted && now - since > settings_.headerTime) ||
                  (entry.headerStart && now - *entry.headerStart > settings_.headerTime);
        break;
    }
    }
    if (!overdue)
        return;
    // Marked dropped so it is neither checked again nor counted as open. shutdown ends both
    // directions without closing the descriptor.
    entry.dropped = true;
    ::shutdown(entry.fd, SHUT_RDWR);
}

} // namespace vorel
