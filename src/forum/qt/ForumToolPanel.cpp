/*
 * The fixed tool bar of the forum windows: captions under 24-pixel icons, neither movable nor
 * floatable. The int overload takes its icon from ImageList::Numbered and then defers to the icon
 * overload.
 */
#include "forum/qt/ForumToolPanel.h"

#include "foundation/qt/ImageList.h"

#include <QAction>
#include <QApplication>
#include <QStyle>

namespace vorel {

ForumToolPanel::ForumToolPanel(QWidget* parent) : QToolBar(parent) {
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(24, 24));
}

QAction* ForumToolPanel::AddButton(const QString& caption, int image, const QString& hint) {
    return AddButton(caption, ImageList::Numbered(image), hint);
}

QAction* ForumToolPanel::AddButton(const QString& caption, const QIcon& image,
                                   const QString& hint) {
    QAction* action = addAction(image, caption);
    // The hint serves as both the tooltip and the status-bar text.
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

} // namespace vorel
