/*
 * Looks up a button icon by its image number in a fixed table. It prefers the desktop theme's icon
 * and falls back to a standard style icon.
 */
#include "dictation/qt/ListenImages.h"

#include <QApplication>
#include <QStyle>

namespace vorel {

namespace {

struct ImageEntry {
    int Number;
    const char* Theme;
    QStyle::StandardPixmap Fallback;
};

constexpr ImageEntry kImages[] = {
    {1, "go-previous", QStyle::SP_ArrowBack},
    {2, "go-next", QStyle::SP_ArrowForward},
    {67, "application-exit", QStyle::SP_DialogCloseButton},
    {74, "document-save", QStyle::SP_DialogSaveButton},
    {160, "edit-clear", QStyle::SP_DialogResetButton},
    {162, "edit-delete", QStyle::SP_TrashIcon},
    {169, "dialog-cancel", QStyle::SP_DialogCancelButton},
    {226, "media-playback-start", QStyle::SP_MediaPlay},
    {227, "media-playback-pause", QStyle::SP_MediaPause},
    {228, "media-playback-stop", QStyle::SP_MediaStop},
};

} // namespace

QIcon ListenImages::Image(int number) {
    for (const ImageEntry& entry : kImages) {
        if (entry.Number != number)
            continue;
        // Needs a QApplication to exist, since the style comes from it.
        const QIcon fallback = QApplication::style()->standardIcon(entry.Fallback);
        // QIcon::fromTheme returns the fallback when the theme has no icon of that name.
        return QIcon::fromTheme(QString::fromLatin1(entry.Theme), fallback);
    }
    // An unknown number gives a null QIcon.
    return {};
}

} // namespace vorel
