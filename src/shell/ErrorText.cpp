/*
 * Gives a failure message a trailing '.' unless its last byte is '.' or below it, such as '!'.
 */
#include "shell/ErrorText.h"

namespace vorel {

std::string ErrorText::WithFullStop(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

} // namespace vorel
