#pragma once

#include "objectdb/BaseObjectClass.h"

#include <array>
#include <cstdint>
#include <string>

namespace vorel {

// One row of the recovery questions table: the texts of the three password
// questions a user last set or answered on this machine, so that the
// recovery dialog can show them again. Never the answers. A table of its
// own, apart from the user rows, so that their layout stays.
class RecoveryQuestionObject : public BaseObjectClass {
public:
    static const TableEntry& kTable;
    static constexpr int32_t kVersion = 1;
    static constexpr std::size_t kQuestionCount = 3;

    RecoveryQuestionObject();

    void LoadFromStream(StreamClass& stream) override;
    void SaveToStream(StreamClass& stream) override;

    std::string UserName;
    std::array<std::string, kQuestionCount> Questions;
    // False when the last row read was of another version or damaged.
    bool Valid = true;
};

} // namespace vorel
