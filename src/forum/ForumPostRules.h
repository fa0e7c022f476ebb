#pragma once

#include <string>
#include <string_view>

namespace vorel {

// What the post dialogs refuse before anything is sent. Each returns the
// error text (UTF-8) or an empty string when the input may be sent.
class ForumPostRules {
public:
    // Only an empty title is refused; a title of spaces is a title.
    static std::string CheckTopic(std::string_view title);
    static std::string CheckReply(std::string_view content);
};

} // namespace vorel
