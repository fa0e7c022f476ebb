#include "server/PgFileCache.h"

#include "server/DescriptorSource.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

namespace vorel {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPartSuffix = ".part";

// Names starting with a dot are the folder's own, not entries.
constexpr const char* kBootMarker = ".boot";

// This boot of the machine; empty when unknown.
std::string BootId() {
    std::string id;
    std::ifstream("/proc/sys/kernel/random/boot_id") >> id;
    return id;
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name as Name makes them: "<identity>-<kind>-<id>-<generation>", the
// identity of hexadecimal digits and dots. Nothing else in the folder is
// counted, evicted or removed, should it be shared with other files.
bool IsEntry(std::string_view name) {
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos ||
        !std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dash), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) || c == '.';
        }))
        return false;
    name.remove_prefix(dash + 1);
    for (int part = 0; part < 2; ++part) {
        const size_t next = name.find('-');
        if (next == std::string_view::npos || !AllDigits(name.substr(0, next)))
            return false;
        name.remove_prefix(next + 1);
    }
    return AllDigits(name);
}

bool IsPart(const std::string& name) {
    return name.size() > kPartSuffix.size() &&
           name.compare(name.size() - kPartSuffix.size(), kPartSuffix.size(), kPartSuffix) == 0 &&
           IsEntry(std::string_view(name).substr(0, name.size() - kPartSuffix.size()));
}

std::string Reason(int error) {
    return std::system_category().message(error);
}

// Whether fd is the file the path names now.
bool SameFile(int fd, const fs::path& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// A temporary file stays locked by its writer until it is renamed or
// removed, so one that can be locked was left by a process that died.
bool RemoveIfAbandoned(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT;
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path))
        removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

} // namespace

PgFileCache::PgFileCache(Settings settings, std::string identity)
    : settings_(std::move(settings)), identity_(std::move(identity)) {
    if (settings_.maxBytes <= 0)
        return;
    usable_ = Prepare();
    if (usable_) {
        RemoveAbandoned();
        Evict(0);
    }
}

bool PgFileCache::Prepare() {
    const fs::path& dir = settings_.directory;
    std::error_code error;
    if (dir.has_parent_path())
        fs::create_directories(dir.parent_path(), error);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        Fail("cannot create the folder: " + Reason(errno));
        return false;
    }
    // A new folder is private; an existing one keeps the mode its owner gave
    // it, but must be this user's (the temporary folder is everybody's).
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        Fail("not a folder of this user");
        return false;
    }
    return true;
}

// Temporary files of dead writers go. So do all entries when the machine
// has started again since they were made: their bytes may not have reached
// the disk (they are written without a flush, which would slow the first
// download of each file), and the folder notes the boot it belongs to.
void PgFileCache::RemoveAbandoned() {
    const std::string boot = BootId();
    const fs::path marker = settings_.directory / kBootMarker;
    std::string noted;
    std::ifstream(marker) >> noted;
    const bool rebooted = boot.empty() || noted != boot;
    std::error_code error;
    std::error_code gone;
    for (fs::directory_iterator it(settings_.directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (IsPart(name))
            RemoveIfAbandoned(it->path());
        else if (rebooted && IsEntry(name))
            fs::remove(it->path(), gone);
    }
    if (!rebooted)
        return;
    const fs::path temporary = marker.string() + "." + std::to_string(::getpid());
    const std::string line = boot + "\n";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written =
        fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    if (fd >= 0)
        ::close(fd);
    if (!written || ::rename(temporary.c_str(), marker.c_str()) != 0)
        ::unlink(temporary.c_str());
}

void PgFileCache::Evict(int64_t room) {
    std::lock_guard lock(evictMutex_);
    std::vector<std::tuple<fs::file_time_type, int64_t, fs::path>> entries;
    int64_t total = 0;
    std::error_code error;
    for (fs::directory_iterator it(settings_.directory, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code e;
        const std::string name = it->path().filename().string();
        if (!IsEntry(name) || !it->is_regular_file(e))
            continue;
        const auto size = static_cast<int64_t>(it->file_size(e));
        const auto time = it->last_write_time(e);
        if (e)
            continue; // removed meanwhile by another process
        entries.emplace_back(time, size, it->path());
        total += size;
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& [time, size, path] : entries) {
        if (total + room <= settings_.maxBytes)
            break;
        std::error_code e;
        fs::remove(path, e);
        total -= size;
    }
}

void PgFileCache::Fail(const std::string& why) {
    if (!failed_.exchange(true) && settings_.log)
        settings_.log("File cache " + settings_.directory.string() + ": " + why +
                      " (downloads go on from the database)");
}

std::string PgFileCache::Name(int kind, int64_t id, int64_t generation) const {
    return identity_ + "-" + std::to_string(kind) + "-" + std::to_string(id) + "-" +
           std::to_string(generation);
}

std::unique_ptr<ServerStore::FileSource> PgFileCache::Open(int kind, int64_t id, int64_t generation,
                                                           int64_t size) {
    if (!usable_)
        return nullptr;
    const fs::path path = PathOf(Name(kind, id, generation));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size != size) {
        ::close(fd);
        return nullptr;
    }
    // Its time tells the eviction how recently it was used.
    (void)::futimens(fd, nullptr);
    return std::make_unique<DescriptorSource>(fd, size);
}

std::unique_ptr<PgFileCache::Filling> PgFileCache::Fill(int kind, int64_t id, int64_t generation,
                                                        int64_t size) {
    if (!usable_ || size <= 0 || size > settings_.maxBytes)
        return nullptr;
    const std::string name = Name(kind, id, generation);
    const fs::path part = PathOf(name + std::string(kPartSuffix));
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            break;
        // Another writer has it, unless a dead process left it.
        if (errno != EEXIST) {
            Fail("cannot write in the folder: " + Reason(errno));
            return nullptr;
        }
        if (!RemoveIfAbandoned(part))
            return nullptr;
    }
    if (fd < 0)
        return nullptr;
    // Locked as ours; a start that found it unlocked just now may have
    // removed it, and then it is no longer the name's file.
    if (::flock(fd, LOCK_EX) != 0 || !SameFile(fd, part)) {
        ::close(fd);
        return nullptr;
    }
    Evict(size);
    return std::unique_ptr<Filling>(new Filling(*this, name, fd, size));
}

PgFileCache::Filling::Filling(PgFileCache& cache, std::string name, int fd, int64_t size)
    : cache_(cache), name_(std::move(name)), fd_(fd), size_(size) {}

PgFileCache::Filling::~Filling() {
    if (fd_ >= 0)
        Abandon();
}

void PgFileCache::Filling::Abandon() {
    broken_ = true;
    if (fd_ < 0)
        return;
    ::unlink(cache_.PathOf(name_ + std::string(kPartSuffix)).c_str());
    ::close(fd_);
    fd_ = -1;
}

bool PgFileCache::Filling::Append(int64_t offset, std::string_view bytes) {
    if (broken_ || offset != written_ || written_ + static_cast<int64_t>(bytes.size()) > size_) {
        Abandon();
        return false;
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            cache_.Fail("cannot write a copy: " + Reason(n < 0 ? errno : ENOSPC));
            Abandon();
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
        written_ += n;
    }
    return true;
}

void PgFileCache::Filling::Finish() {
    if (!Complete())
        return;
    // Not flushed: copies made before the machine stopped are not trusted
    // after it starts again (see RemoveAbandoned).
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || info.st_size != size_) {
        cache_.Fail("cannot write a copy: short");
        Abandon();
        return;
    }
    const fs::path part = cache_.PathOf(name_ + std::string(kPartSuffix));
    if (::rename(part.c_str(), cache_.PathOf(name_).c_str()) != 0) {
        cache_.Fail("cannot name a copy: " + Reason(errno));
        Abandon();
        return;
    }
    ::close(fd_);
    fd_ = -1;
    cache_.Evict(0);
}

} // namespace vorel
