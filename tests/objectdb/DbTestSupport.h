/*
 * Shared support for the object database tests. It provides TextRow as a two-field table row and
 * raw-file helpers that read, write and patch little-endian words. The DbTest fixture owns a
 * temporary directory, a database path inside it, and an ObjectDBMSClass aimed at that path with a
 * fixed clock. Tests open sets with OpenSet, fill them with AppendRows and read them back with
 * Texts. Reopen replaces the manager with a fresh one over the same file.
 */
#pragma once

#include "foundation/StreamClass.h"
#include "objectdb/BaseObjectClass.h"
#include "objectdb/FileSetClass.h"
#include "objectdb/ObjectDBMSClass.h"
#include "support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace vorel::test {

// A fixed date for every page stamp and table creation, so files are
// reproducible byte for byte.
constexpr double kFixedNow = 45000.25;

// A row of a test table: a text and a number. Table n has its own class id.
class TextRow : public BaseObjectClass {
public:
    explicit TextRow(int table = 1)
        : BaseObjectClass(IdOf(table), "TextTable" + std::to_string(table)) {}
    // Only Data1 varies (0x11110000 plus the table number), so tables 1 and 2 get distinct ids
    // while every other field is fixed.
    static Guid IdOf(int table) {
        Guid id;
        id.Data1 = 0x11110000u + static_cast<uint32_t>(table);
        id.Data2 = 0x2222;
        id.Data3 = 0x3333;
        id.Data4 = {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB};
        return id;
    }
    // Must read in the order SaveToStream writes: text first, then number.
    void LoadFromStream(StreamClass& s) override {
        Text = s.ReadString();
        Number = s.ReadInteger();
    }
    void SaveToStream(StreamClass& s) override {
        s.WriteString(Text);
        s.WriteInteger(Number);
    }
    std::string Text;
    int32_t Number = 0;
};

// Assembles four bytes low byte first; for example, bytes 00 10 00 00 give 4096. at() throws
// std::out_of_range past the end.
inline int32_t LE32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 |
                                uint32_t(b.at(at + 2)) << 16 | uint32_t(b.at(at + 3)) << 24);
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Rewrites the whole file with four bytes replaced low byte first; for example, -5 is stored as FB
// FF FF FF. An offset past the end throws out_of_range before anything is written.
inline void PatchLE32(const std::string& path, int64_t at, int32_t value) {
    auto bytes = ReadAll(path);
    for (int i = 0; i < 4; ++i)
        bytes.at(static_cast<size_t>(at + i)) = static_cast<uint8_t>(uint32_t(value) >> (8 * i));
    WriteAll(path, bytes);
}

// A database in a fresh directory, with a fixed clock.
class DbTest : public ::testing::Test {
protected:
    // dir is declared before path, so it is built first and path can name a file inside it.
    DbTest() : path(dir.File("test.xDB")) { Reopen(); }

    void Reopen() {
        // Resetting before make_unique means the old and new managers never exist at the same
        // time. The connection only gets a name here and is opened later.
        dbms.reset();
        dbms = std::make_unique<ObjectDBMSClass>();
        dbms->Connection().SetClock([] { return kFixedNow; });
        dbms->Connection().SetDatabaseName(path);
    }

    std::unique_ptr<FileSetClass> OpenSet(BaseObjectClass& row, bool load = false) {
        auto set = std::make_unique<FileSetClass>(row);
        set->SetConnection(&dbms->Connection());
        set->Open(load, nullptr);
        return set;
    }

    static void AppendRows(TextRow& row, FileSetClass& set, const std::vector<std::string>& texts) {
        for (const auto& text : texts) {
            row.Text = text;
            // Number is set to the text's length, so each row's body size follows from its text.
            row.Number = static_cast<int32_t>(text.size());
            set.Append(nullptr);
        }
    }

    // The texts of the table, first to last.
    std::vector<std::string> Texts(int table = 1) {
        TextRow row(table);
        auto set = OpenSet(row, true);
        std::vector<std::string> texts;
        // With load set, the row object holds the current row's values after each move.
        while (!set->Eof()) {
            texts.push_back(row.Text);
            set->MoveNext(true, nullptr);
        }
        return texts;
    }

    int64_t FileSize() const { return static_cast<int64_t>(std::filesystem::file_size(path)); }
    std::vector<uint8_t> Bytes() const { return ReadAll(path); }

    TempDir dir;
    std::string path;
    std::unique_ptr<ObjectDBMSClass> dbms;
};

} // namespace vorel::test
