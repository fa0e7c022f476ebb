#pragma once

#include "forum/qt/ForumEditForm.h"

#include <functional>
#include <string>

namespace vorel {

// Writes a reply.
class ArticlePostForm : public ForumEditForm {
    Q_OBJECT
public:
    // Sends the content (local 8-bit text); raises when refused.
    using Send = std::function<void(const std::string& content)>;

    explicit ArticlePostForm(Send send, QWidget* parent = nullptr);

    void Confirm();

private:
    Send send_;
};

} // namespace vorel
