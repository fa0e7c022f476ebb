#pragma once

#include <QToolBar>

namespace vorel {

// The tool button panel at the top of the forum windows: captioned buttons
// with an image from the program's numbered images and a hint.
class ForumToolPanel : public QToolBar {
    Q_OBJECT
public:
    explicit ForumToolPanel(QWidget* parent = nullptr);

    QAction* AddButton(const QString& caption, int image, const QString& hint);
    // The numbered image as a theme icon with a standard pixmap as fallback.
};

} // namespace vorel
