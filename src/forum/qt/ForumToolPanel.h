#pragma once

#include <QToolBar>

namespace vorel {

// The tool button panel at the top of the forum windows: captioned buttons
// with an image from the program's image list and a hint.
class ForumToolPanel : public QToolBar {
    Q_OBJECT
public:
    explicit ForumToolPanel(QWidget* parent = nullptr);

    QAction* AddButton(const QString& caption, int image, const QString& hint);
    QAction* AddButton(const QString& caption, const QIcon& image, const QString& hint);
};

} // namespace vorel
