#include "server/PgFileCache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

namespace vorel {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPartSuffix = ".part";

bool IsPart(const std::string& name) {
    return name.size() > kPartSuffix.size() &&
           name.compare(name.size() - kPartSuffix.size(), kPartSuffix.size(), kPartSuffix) == 0;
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

// An entry, opened: eviction or a later copy changes nothing of what it reads.
class CopySource : public ServerStore::FileSource {
public:
    CopySource(int fd, int64_t size) : fd_(fd), size_(size) {}
    ~CopySource() override {
        if (fd_ >= 0)
            ::close(fd_);
    }
    CopySource(const CopySource&) = delete;
    CopySource& operator=(const CopySource&) = delete;

    int64_t Size() const override { return size_; }
    int TakeDescriptor() override { return std::exchange(fd_, -1); }
    size_t Read(int64_t offset, char* buffer, size_t max) override {
        for (;;) {
            const ssize_t n = ::pread(fd_, buffer, max, offset);
            if (n >= 0)
                return static_cast<size_t>(n);
            if (errno != EINTR)
                throw Exception("Cannot read a cached file: " + Reason(errno));
        }
    }

private:
    int fd_;
    int64_t size_;
};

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

void PgFileCache::RemoveAbandoned() {
    std::error_code error;
    for (fs::directory_iterator it(settings_.directory, error), end; !error && it != end;
         it.increment(error))
        if (IsPart(it->path().filename().string()))
            RemoveIfAbandoned(it->path());
}

void PgFileCache::Evict(int64_t room) {
    std::lock_guard lock(evictMutex_);
    std::vector<std::tuple<fs::file_time_type, int64_t, fs::path>> entries;
    int64_t total = 0;
    std::error_code error;
    for (fs::directory_iterator it(settings_.directory, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code e;
        if (IsPart(it->path().filename().string()) || !it->is_regular_file(e))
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
        settings_.log("File cache " + settings_.directory.string() + " not used: " + why +
                      "; downloads are read from the database");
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
    return std::make_unique<CopySource>(fd, size);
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
    // On the disk before its name says it is whole, should the machine stop.
    struct stat info {};
    if (::fdatasync(fd_) != 0 || ::fstat(fd_, &info) != 0 || info.st_size != size_) {
        cache_.Fail("cannot write a copy: " + (info.st_size == size_ ? Reason(errno) : "short"));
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
