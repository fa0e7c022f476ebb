#pragma once

#include "server/ServerStore.h"

#include <cstdint>

namespace vorel {

// A file to send as an open descriptor (sent with sendfile when the reply
// takes it): renaming or removing the file meanwhile changes nothing of
// what it reads.
class DescriptorSource : public ServerStore::FileSource {
public:
    DescriptorSource(int fd, int64_t size) : fd_(fd), size_(size) {}
    ~DescriptorSource() override;
    DescriptorSource(const DescriptorSource&) = delete;
    DescriptorSource& operator=(const DescriptorSource&) = delete;

    int64_t Size() const override { return size_; }
    int TakeDescriptor() override;
    size_t Read(int64_t offset, char* buffer, size_t max) override;

private:
    int fd_;
    int64_t size_;
};

} // namespace vorel
