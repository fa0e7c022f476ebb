#pragma once

#include "server/TreeCheck.h"

#include <string_view>

namespace vorel {

// Checks of uploaded lesson files with the program's own readers.
class LessonFileCheck {
public:
    // A repeat-information file that loads completely, every byte used, and
    // is no deeper than the client shows.
    static TreeCheck::Result CheckInfo(std::string_view bytes);
    static bool IsCompleteInfo(std::string_view bytes) {
        return CheckInfo(bytes) == TreeCheck::Result::Complete;
    }
    // An MP3 file the decoder opens and finds audio in.
    static bool IsPlayableAudio(std::string_view bytes);
};

} // namespace vorel
