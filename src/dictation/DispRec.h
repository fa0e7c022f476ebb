#pragma once

#include <cstdint>
#include <string>

namespace vorel {

// One child line of a record in the viewer: the foreign text or the answer
// of one dictated paragraph.
struct DispRec {
    static constexpr int32_t kForeignText = 5;
    static constexpr int32_t kAnswer = 10;

    int32_t Kind = kForeignText;
    std::string Text;
};

} // namespace vorel
