/*
 * Remembers session and file rows in memory only while a dedicated connection receives the change
 * notifications that the triggers from TriggerSql send on one channel. A background thread started
 * by the constructor connects, listens, and turns each notification into a Forget call. While it
 * is not listening, every Find returns nothing and every Keep is dropped. Each forget bumps
 * forgotten_, and Keep stores only when the ticket from Take still matches it. A row read from the
 * database before a concurrent change is therefore never stored after that change's notice. A
 * heartbeat on a channel of the connection's own detects a stalled server process.
 */
#include "server/PgRowCache.h"

#include "foundation/TextParsing.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

namespace vorel {
namespace {

// Must match the channel named in the pg_notify calls of kTriggers.
constexpr const char* kChannel = "vorel_rows";
// A row is read again after this long even without news, which bounds what
// a notification lost in some unforeseen way could cost.
constexpr auto kKeepFor = std::chrono::seconds(30);
// Past this many rows of a kind, the kind is forgotten and starts afresh.
constexpr size_t kMaxRows = size_t{1} << 16;
// The listening connection notifies itself this often, through the same
// queue as the rows' news; when none has come back for the second time, its
// server process is taken for stalled (stopped, swapped out, hung) even
// though the connection looks alive, and nothing is remembered until a new
// connection listens.
constexpr auto kBeatEvery = std::chrono::seconds(1);
constexpr auto kSilentAfter = std::chrono::seconds(2);

// Payloads are 's' plus the access hash, 'u' plus the user id, and 'f' plus kind, colon and id,
// all taken from the OLD row, so an update that changes the key notifies the key that was
// remembered. A TRUNCATE sends '*', which Apply treats as forget all. Sessions notify on update
// only when access or user_id changes.
constexpr const char* kTriggers = R"(
CREATE OR REPLACE FUNCTION vorel_row_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_LEVEL = 'STATEMENT' THEN
        PERFORM pg_notify('vorel_rows', '*');
    ELSIF TG_TABLE_NAME = 'sessions' THEN
        PERFORM pg_notify('vorel_rows', 's' || OLD.access);
    ELSIF TG_TABLE_NAME = 'users' THEN
        PERFORM pg_notify('vorel_rows', 'u' || OLD.id);
    ELSE
        PERFORM pg_notify('vorel_rows', 'f' || OLD.kind || ':' || OLD.id);
    END IF;
    RETURN NULL;
END $$;
CREATE OR REPLACE TRIGGER sessions_deleted AFTER DELETE ON sessions
    FOR EACH ROW EXECUTE FUNCTION vorel_row_changed();
CREATE OR REPLACE TRIGGER sessions_moved AFTER UPDATE ON sessions FOR EACH ROW
    WHEN (OLD.access IS DISTINCT FROM NEW.access OR OLD.user_id IS DISTINCT FROM NEW.user_id)
    EXECUTE FUNCTION vorel_row_changed();
CREATE OR REPLACE TRIGGER users_changed AFTER UPDATE OR DELETE ON users
    FOR EACH ROW EXECUTE FUNCTION vorel_row_changed();
CREATE OR REPLACE TRIGGER files_changed AFTER UPDATE OR DELETE ON files
    FOR EACH ROW EXECUTE FUNCTION vorel_row_changed();
CREATE OR REPLACE TRIGGER sessions_emptied AFTER TRUNCATE ON sessions
    FOR EACH STATEMENT EXECUTE FUNCTION vorel_row_changed();
CREATE OR REPLACE TRIGGER users_emptied AFTER TRUNCATE ON users
    FOR EACH STATEMENT EXECUTE FUNCTION vorel_row_changed();
CREATE OR REPLACE TRIGGER files_emptied AFTER TRUNCATE ON files
    FOR EACH STATEMENT EXECUTE FUNCTION vorel_row_changed();
)";

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

// Keepalives let a silently vanished database be noticed within a minute, and
// the timeout keeps a stop from waiting long on an unreachable one; the
// connection string may say otherwise (it comes after them).
Connection Connect(const std::string& connection) {
    // Paired by index and ended by nullptr. With expand_dbname set, libpq expands the dbname value
    // as a full connection string that overrides the settings before it. The application_name
    // after it stays, which is the name SizeFrom counts in pg_stat_activity.
    const char* keys[] = {
        "connect_timeout",  "keepalives", "keepalives_idle",  "keepalives_interval",
        "keepalives_count", "dbname",     "application_name", nullptr};
    const char* values[] = {"10",   "1", "20", "5", "4", connection.c_str(), "vorel-row-listener",
                            nullptr};
    return Connection(PQconnectdbParams(keys, values, 1), &PQfinish);
}

} // namespace

const char* PgRowCache::TriggerSql() {
    return kTriggers;
}

// The eventfd is non-blocking; if it cannot be made, wake_ is negative and the thread notices a
// stop through stopping_ at its next poll timeout.
PgRowCache::PgRowCache(std::string connection, std::function<void(const std::string&)> log)
    : connection_(std::move(connection)), log_(std::move(log)),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    listener_ = std::thread([this] { Listen(); });
}

// The flag ends any Wait, and the eventfd write ends a poll at once. The descriptor is closed only
// after the thread has joined.
PgRowCache::~PgRowCache() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    const uint64_t one = 1;
    // Writing an eventfd fails only when its counter would overflow.
    if (wake_ >= 0)
        (void)!::write(wake_, &one, sizeof one);
    listener_.join();
    if (wake_ >= 0)
        ::close(wake_);
}

bool PgRowCache::WaitUntilListening(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return listening_; });
}

// A ticket of 0 is never usable, so a row read while not listening is never kept.
PgRowCache::Ticket PgRowCache::Take() const {
    std::lock_guard lock(mutex_);
    return listening_ ? forgotten_ : 0;
}

// Reads members without locking; both callers already hold mutex_.
bool PgRowCache::Usable(Ticket ticket) const {
    return listening_ && ticket != 0 && ticket == forgotten_;
}

// A session is served from memory for at most kKeepFor, and only while its last seen time is
// within a tenth of the idle limit. For example, an idleMs of 600000 keeps it for 60 s of that; a
// negative idleMs is never served from memory.
std::optional<ServerStore::User> PgRowCache::FindSession(const std::string& accessHash,
                                                         int64_t nowMs, int64_t idleMs) {
    std::lock_guard lock(mutex_);
    const auto kept = sessions_.find(accessHash);
    if (!listening_ || kept == sessions_.end() || Clock::now() - kept->second.since > kKeepFor ||
        idleMs < 0 || nowMs - kept->second.value.seenMs > idleMs / 10)
        return std::nullopt;
    return kept->second.value.user;
}

void PgRowCache::KeepSession(Ticket ticket, const std::string& accessHash, Session session) {
    std::lock_guard lock(mutex_);
    if (!Usable(ticket))
        return;
    // At the cap the whole kind is cleared rather than evicting one entry.
    if (sessions_.size() >= kMaxRows)
        sessions_.clear();
    sessions_.insert_or_assign(accessHash, Kept<Session>{std::move(session), Clock::now()});
}

std::optional<PgRowCache::FileRow> PgRowCache::FindFile(int kind, int64_t id) {
    std::lock_guard lock(mutex_);
    const auto kept = files_.find({kind, id});
    if (!listening_ || kept == files_.end() || Clock::now() - kept->second.since > kKeepFor)
        return std::nullopt;
    return kept->second.value;
}

void PgRowCache::KeepFile(Ticket ticket, int kind, int64_t id, FileRow row) {
    std::lock_guard lock(mutex_);
    if (!Usable(ticket))
        return;
    if (files_.size() >= kMaxRows)
        files_.clear();
    files_.insert_or_assign({kind, id}, Kept<FileRow>{row, Clock::now()});
}

void PgRowCache::ForgetSession(const std::string& accessHash) {
    std::lock_guard lock(mutex_);
    // Any forget invalidates every outstanding ticket, not only those for this key.
    ++forgotten_;
    sessions_.erase(accessHash);
}

void PgRowCache::ForgetUser(int64_t userId) {
    std::lock_guard lock(mutex_);
    ++forgotten_;
    std::erase_if(sessions_, [&](const auto& kept) { return kept.second.value.user.Id == userId; });
}

void PgRowCache::ForgetFile(int kind, int64_t id) {
    std::lock_guard lock(mutex_);
    ++forgotten_;
    files_.erase({kind, id});
}

void PgRowCache::ForgetAll() {
    std::lock_guard lock(mutex_);
    ForgetAllLocked();
}

void PgRowCache::ForgetAllLocked() {
    ++forgotten_;
    sessions_.clear();
    files_.clear();
}

// An empty payload, an unknown letter, or an unparsable 'u' or 'f' forgets everything. For
// example, "f3:42" forgets only file kind 3, id 42.
void PgRowCache::Apply(std::string_view payload) {
    const char what = payload.empty() ? '*' : payload.front();
    const std::string_view rest = payload.substr(payload.empty() ? 0 : 1);
    if (what == 's') {
        ForgetSession(std::string(rest));
    } else if (const auto user = what == 'u' ? ParseNumber(rest) : std::nullopt) {
        ForgetUser(*user);
    } else if (const auto colon = rest.find(':'); what == 'f' && colon != rest.npos) {
        const auto kind = ParseNumber(rest.substr(0, colon), std::numeric_limits<int>::min(),
                                      std::numeric_limits<int>::max());
        const auto id = ParseNumber(rest.substr(colon + 1));
        if (kind && id)
            ForgetFile(static_cast<int>(*kind), *id);
        else
            ForgetAll();
    } else {
        ForgetAll();
    }
}

// Both starting and ending clear everything, since rows kept outside a listening stretch could
// have missed their notifications.
void PgRowCache::SetListening(bool listening) {
    {
        std::lock_guard lock(mutex_);
        listening_ = listening;
        ForgetAllLocked();
    }
    changed_.notify_all();
}

// False once stopping; a zero pause just checks the flag.
bool PgRowCache::Wait(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, pause, [&] { return stopping_; });
}

void PgRowCache::Listen() {
    bool reported = false;
    while (Wait(std::chrono::milliseconds(0))) {
        const Connection connection = Connect(connection_);
        std::string problem;
        if (PQstatus(connection.get()) == CONNECTION_OK) {
            // A cut connection is reported through the log, once.
            PQsetNoticeProcessor(
                connection.get(), [](void*, const char*) {}, nullptr);
            // The heartbeat's channel is this connection's own.
            const std::string beat = "vorel_beat_" + std::to_string(PQbackendPID(connection.get()));
            const std::string listen = std::string("LISTEN ") + kChannel + "; LISTEN " + beat;
            const std::unique_ptr<PGresult, decltype(&PQclear)> result(
                PQexec(connection.get(), listen.c_str()), &PQclear);
            if (PQresultStatus(result.get()) == PGRES_COMMAND_OK) {
                if (reported && log_)
                    log_("The notification connection is back: sessions and file rows are "
                         "remembered again");
                reported = false;
                SetListening(true);
                // ListenOn returns nothing only on a stop, which ends the thread; otherwise it
                // returns why the connection was given up.
                const auto lost = ListenOn(connection.get(), beat);
                SetListening(false);
                if (!lost)
                    return;
                problem = *lost;
            }
        }
        // Empty when connecting or LISTEN failed, so libpq's own message is used.
        if (problem.empty())
            problem = PQerrorMessage(connection.get());
        while (!problem.empty() && problem.back() == '\n')
            problem.pop_back();
        // Logged once per outage; the loop then retries every second.
        if (!reported && log_)
            log_("Sessions and file rows are read from the database for every request until "
                 "the notification connection is back: " +
                 problem);
        reported = true;
        if (!Wait(std::chrono::seconds(1)))
            return;
    }
}

// Only one beat is in flight at a time: sent stays true until its NOTIFY command has completed.
// The beat's return through the notification queue updates heard. With beats every 1 s, going more
// than 2 s without one ends the connection.
std::optional<std::string> PgRowCache::ListenOn(PGconn* connection, const std::string& beat) {
    const std::string notify = "NOTIFY " + beat;
    auto heard = Clock::now();
    auto nextBeat = heard;
    bool sent = false; // a beat whose command has not completed yet
    while (true) {
        const auto now = Clock::now();
        if (now - heard > kSilentAfter)
            return "no heartbeat from its server process for " +
                   std::to_string(
                       std::chrono::duration_cast<std::chrono::seconds>(kSilentAfter).count()) +
                   " s";
        if (!sent && now >= nextBeat) {
            if (!PQsendQuery(connection, notify.c_str()))
                return PQerrorMessage(connection);
            sent = true;
            nextBeat = now + kBeatEvery;
        }
        // Awake for the next beat to send and for the silence's end.
        const auto until = sent ? heard + kSilentAfter : std::min(heard + kSilentAfter, nextBeat);
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        pollfd watched[2] = {{PQsocket(connection), POLLIN, 0}, {wake_, POLLIN, 0}};
        // The rounding up avoids a zero timeout that would spin. The cap of 250 ms bounds how late
        // a stop is seen when there is no eventfd.
        if (::poll(watched, wake_ >= 0 ? 2 : 1, static_cast<int>(std::clamp<int64_t>(ms, 1, 250))) <
                0 &&
            errno != EINTR)
            return std::string("poll failed");
        // Only the destructor writes the eventfd, so any event on it means stop.
        if ((wake_ >= 0 && watched[1].revents != 0) || !Wait(std::chrono::milliseconds(0)))
            return std::nullopt;
        if (watched[0].revents == 0)
            continue;
        if (!PQconsumeInput(connection) || PQstatus(connection) != CONNECTION_OK)
            return PQerrorMessage(connection);
        // Drains the NOTIFY command's results without blocking; the null that ends them allows the
        // next beat.
        while (sent && !PQisBusy(connection)) {
            PGresult* result = PQgetResult(connection);
            if (!result)
                sent = false;
            PQclear(result);
        }
        while (PGnotify* note = PQnotifies(connection)) {
            // The beat returns through the same queue as the rows' news, so hearing it shows that
            // news still arrives.
            if (beat == note->relname)
                heard = Clock::now();
            else
                Apply(note->extra);
            PQfreemem(note);
        }
    }
}

} // namespace vorel
