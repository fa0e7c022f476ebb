/*
 * Refuses an empty topic title or an empty reply content by returning a Chinese error text, and
 * returns an empty string to let the input through.
 */
#include "forum/ForumPostRules.h"

namespace vorel {

std::string ForumPostRules::CheckTopic(std::string_view title) {
    return title.empty() ? "标题栏不能为空" : "";
}

std::string ForumPostRules::CheckReply(std::string_view content) {
    return content.empty() ? "内容不能为空" : "";
}

} // namespace vorel
