#pragma once

#include <string_view>

namespace vorel {

// Checks of uploaded lesson files with the program's own readers.
class LessonFileCheck {
public:
    // A repeat-information file that loads completely, every byte used.
    static bool IsCompleteInfo(std::string_view bytes);
    // An MP3 file the decoder opens and finds audio in.
    static bool IsPlayableAudio(std::string_view bytes);
};

} // namespace vorel
