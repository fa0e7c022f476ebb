#include "forum/qt/ForumCommands.h"

#include "forum/qt/BBSShowForm.h"
#include "forum/qt/ForumViewForm.h"

namespace vorel {

void ShowForum(QWidget* owner, NetClass& net) {
    ForumViewForm form(net, owner);
    form.exec();
}

void ShowBulletins(QWidget* owner, NetClass& net) {
    BBSShowForm form(net, owner);
    // A failed request opens no empty window: its error is all there is.
    if (!form.ShowLatest())
        return;
    form.exec();
}

} // namespace vorel
