#pragma once

#include "foundation/FileStorage.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vorel::test {

// Files held in memory: fast enough to break a save at every byte. An open
// file stays readable after it is removed, as on POSIX.
class MemoryStorage : public FileStorage {
public:
    using Bytes = std::vector<uint8_t>;

    std::unique_ptr<StorageFile> Open(const std::string& name, bool create) override {
        auto found = files_.find(name);
        if (found == files_.end()) {
            if (!create)
                return nullptr;
            found = files_.emplace(name, std::make_shared<Bytes>()).first;
        }
        return std::make_unique<File>(found->second);
    }
    bool Exists(const std::string& name) override { return files_.count(name) != 0; }
    bool Remove(const std::string& name) override {
        files_.erase(name);
        return true;
    }
    bool Rename(const std::string& from, const std::string& to) override {
        const auto found = files_.find(from);
        if (found == files_.end())
            return false;
        auto bytes = found->second;
        files_.erase(found);
        files_[to] = std::move(bytes);
        return true;
    }
    bool SyncFolderOf(const std::string&) override { return true; }

    // A copy whose files are independent of this one's.
    MemoryStorage Copy() const {
        MemoryStorage copy;
        for (const auto& [name, bytes] : files_)
            copy.files_[name] = std::make_shared<Bytes>(*bytes);
        return copy;
    }

private:
    class File : public StorageFile {
    public:
        explicit File(std::shared_ptr<Bytes> bytes) : bytes_(std::move(bytes)) {}
        int64_t Size() override { return static_cast<int64_t>(bytes_->size()); }
        int32_t ReadAt(int64_t position, void* buffer, int32_t count) override {
            const auto size = static_cast<int64_t>(bytes_->size());
            const auto n = static_cast<int32_t>(std::clamp<int64_t>(size - position, 0, count));
            if (n > 0)
                std::memcpy(buffer, bytes_->data() + position, static_cast<size_t>(n));
            return n;
        }
        bool WriteAt(int64_t position, const void* buffer, int32_t count) override {
            const auto end = static_cast<size_t>(position + count);
            if (bytes_->size() < end)
                bytes_->resize(end);
            std::memcpy(bytes_->data() + position, buffer, static_cast<size_t>(count));
            return true;
        }
        bool Truncate(int64_t size) override {
            bytes_->resize(static_cast<size_t>(size));
            return true;
        }
        bool Sync() override { return true; }

    private:
        std::shared_ptr<Bytes> bytes_;
    };

    std::map<std::string, std::shared_ptr<Bytes>> files_;
};

// Passes everything to another storage until a budget runs out: writes cost
// their bytes, truncation, flush and removal one unit each. The operation
// that exceeds the budget is carried out as far as the budget goes and then
// fails (a write keeps its first bytes). A sticky failure fails everything
// after it, like a full disk; a transient one lets later operations through.
class FailingStorage : public FileStorage {
public:
    static constexpr int64_t kUnlimited = -1;

    FailingStorage(FileStorage& inner, int64_t budget, bool sticky)
        : inner_(inner), budget_(budget), sticky_(sticky) {}

    // Called at the moment of failure, after the partial write.
    std::function<void()> OnFailure;

    bool Failed() const { return failed_; }
    // Units consumed so far (meaningful with an unlimited budget).
    int64_t Used() const { return used_; }

    std::unique_ptr<StorageFile> Open(const std::string& name, bool create) override {
        auto file = inner_.Open(name, create);
        if (!file)
            return nullptr;
        return std::make_unique<File>(*this, std::move(file));
    }
    bool Exists(const std::string& name) override { return inner_.Exists(name); }
    bool Remove(const std::string& name) override { return Spend(1) && inner_.Remove(name); }
    bool Rename(const std::string& from, const std::string& to) override {
        return Spend(1) && inner_.Rename(from, to);
    }
    bool SyncFolderOf(const std::string& name) override {
        return Spend(1) && inner_.SyncFolderOf(name);
    }

private:
    // How many of count units may go through; a shortfall is a failure.
    int64_t Allow(int64_t count) {
        if (failed_ && sticky_)
            return 0;
        if (budget_ == kUnlimited) {
            used_ += count;
            return count;
        }
        const int64_t allowed = std::min(count, budget_);
        budget_ -= allowed;
        used_ += allowed;
        return allowed;
    }
    void Fail() {
        failed_ = true;
        if (!sticky_)
            budget_ = kUnlimited;
        if (OnFailure)
            OnFailure();
    }
    bool Spend(int64_t count) {
        if (Allow(count) == count)
            return true;
        Fail();
        return false;
    }

    class File : public StorageFile {
    public:
        File(FailingStorage& owner, std::unique_ptr<StorageFile> inner)
            : owner_(owner), inner_(std::move(inner)) {}
        int64_t Size() override { return inner_->Size(); }
        int32_t ReadAt(int64_t position, void* buffer, int32_t count) override {
            return inner_->ReadAt(position, buffer, count);
        }
        bool WriteAt(int64_t position, const void* buffer, int32_t count) override {
            const int64_t allowed = owner_.Allow(count);
            if (allowed > 0 && !inner_->WriteAt(position, buffer, static_cast<int32_t>(allowed)))
                return false;
            if (allowed == count)
                return true;
            owner_.Fail();
            return false;
        }
        bool Truncate(int64_t size) override { return owner_.Spend(1) && inner_->Truncate(size); }
        bool Sync() override { return owner_.Spend(1) && inner_->Sync(); }

    private:
        FailingStorage& owner_;
        std::unique_ptr<StorageFile> inner_;
    };

    FileStorage& inner_;
    int64_t budget_;
    bool sticky_;
    bool failed_ = false;
    int64_t used_ = 0;
};

} // namespace vorel::test
