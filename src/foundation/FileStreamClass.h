#pragma once

#include "foundation/StreamClass.h"

#include <string>

namespace vorel {

// A stream over an operating-system file. Access 0 creates or truncates the
// file for reading and writing; any other access opens it, creating a missing
// file. Share mode 0 excludes every other open handle on the file (within this
// process too); a non-zero share mode coexists with other sharing handles.
class FileStreamClass : public StreamClass {
public:
    static constexpr uint32_t kGenericRead = 0x80000000u;
    static constexpr uint32_t kGenericWrite = 0x40000000u;
    static constexpr uint32_t kShareRead = 1;
    static constexpr uint32_t kShareWrite = 2;

    FileStreamClass() = default;
    FileStreamClass(const std::string& fileName, uint32_t access, uint32_t shareMode);
    ~FileStreamClass() override;

    int32_t Read(void* buffer, int32_t count) override;
    void SetSize(int64_t newSize) override;
    int32_t Write(const void* buffer, int32_t count) override;
    void Flush() override;
    void Lock(int32_t offset, int32_t length) override;
    int32_t Seek(int32_t offset, int origin) override;
    void Unlock() override;

    void Close();
    const std::string& FileName() const { return fileName_; }
    int Handle() const { return handle_; }
    int32_t LockLength() const { return lockLength_; }
    int32_t LockOffset() const { return lockOffset_; }

private:
    std::string fileName_;
    int handle_ = -1;
    int32_t lockLength_ = 0;
    int32_t lockOffset_ = 0;
};

} // namespace vorel
