#include "forum/BulletinBrowser.h"

#include "net/NetClass.h"

namespace vorel {

bool BulletinBrowser::Step(bool previous) {
    // Work on copies: a reply that breaks off keeps the shown text and number.
    int32_t index = msgIndex_;
    std::string text;
    if (!net_.GetBulletin(index, text, previous))
        return false;
    msgIndex_ = index;
    text_ = std::move(text);
    return true;
}

} // namespace vorel
