#pragma once

#include <string>

namespace vorel {

// One dictated paragraph: what the user typed and the text that was spoken.
struct ListenSaveRec {
    std::string Answer;
    std::string ForeignText;
};

} // namespace vorel
