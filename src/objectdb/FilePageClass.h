#pragma once

#include "objectdb/PageHeader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vorel {

class FileRowClass;
class FileSetClass;

// One table's extent of the database file: its header in memory, its file
// position and the row stream that reads and writes inside it.
class FilePageClass {
public:
    static constexpr int32_t kDefaultPageSize = 4096;

    explicit FilePageClass(FileSetClass& owner);
    FilePageClass(const FilePageClass&) = delete;
    FilePageClass& operator=(const FilePageClass&) = delete;
    ~FilePageClass();

    void OpenRowStream();
    void InitHeader();
    // The header's size, or the owner's default when the header says 0.
    int32_t PageSize() const;
    void AllocPage();
    // False (nothing read) when the file ends within 20 bytes of PagePos.
    bool ReadPageHeader();
    void WritePageHeader();
    // Raises "数据页已损坏" unless the header describes a page this set can
    // walk safely inside the file.
    void CheckHeader();

    int64_t FileSize();
    bool ReadAt(int64_t position, void* buffer, int32_t count);
    bool WriteAt(int64_t position, const void* buffer, int32_t count);

    FileSetClass& Owner() const { return owner_; }
    FileRowClass& Rows() const { return *rows_; }

    PageHeader Header;
    int32_t PagePos = 0;

private:
    FileSetClass& owner_;
    std::unique_ptr<FileRowClass> rows_;
};

} // namespace vorel
