#pragma once

#include "forum/qt/ForumEditForm.h"

#include <functional>
#include <string>

class QLineEdit;

namespace vorel {

// Writes a new topic.
class ForumPostForm : public ForumEditForm {
    Q_OBJECT
public:
    // Sends title and content (local 8-bit text); raises when refused.
    using Send = std::function<void(const std::string& title, const std::string& content)>;

    explicit ForumPostForm(Send send, QWidget* parent = nullptr);

    QLineEdit& TitleEdit() { return *title_; }

    void Confirm();

private:
    Send send_;
    QLineEdit* title_;
};

} // namespace vorel
