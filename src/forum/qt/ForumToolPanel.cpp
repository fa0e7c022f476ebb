#include "forum/qt/ForumToolPanel.h"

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
    QAction* action = addAction(Image(image), caption);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

QIcon ForumToolPanel::Image(int image) {
    struct Entry {
        int image;
        const char* theme;
        QStyle::StandardPixmap fallback;
    };
    static constexpr Entry kEntries[] = {
        {1, "go-up", QStyle::SP_ArrowUp},
        {2, "go-down", QStyle::SP_ArrowDown},
        {67, "application-exit", QStyle::SP_DialogCloseButton},
        {154, "document-new", QStyle::SP_FileDialogNewFolder},
        {160, "view-refresh", QStyle::SP_BrowserReload},
        {218, "document-send", QStyle::SP_DialogApplyButton},
    };
    for (const Entry& entry : kEntries) {
        if (entry.image == image)
            return QIcon::fromTheme(QString::fromLatin1(entry.theme),
                                    QApplication::style()->standardIcon(entry.fallback));
    }
    return {};
}

} // namespace vorel
