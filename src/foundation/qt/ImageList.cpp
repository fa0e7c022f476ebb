/*
 * Supplies icons from three sources: the program's own image strip and logo, decoded from PNG
 * resources; theme icons with a standard style icon as fallback for Kit values; and the kNumbered
 * table for the numbers windows use. A missing resource gives a null image, so Icon and Logo then
 * return an empty icon or pixmap instead of failing.
 */
#include "foundation/qt/ImageList.h"

#include "foundation/ResourceRegistry.h"

#include <QApplication>
#include <QImage>
#include <QStyle>

namespace vorel {

namespace {

// One picture per number, whichever window shows it.
struct NumberedImage {
    int number;
    const char* theme;
    QStyle::StandardPixmap fallback;
};

// Numbered searches this table in order; a number that is not listed gives an empty icon.
constexpr NumberedImage kNumbered[] = {
    {1, "go-up", QStyle::SP_ArrowUp},     // previous page, previous sentence
    {2, "go-down", QStyle::SP_ArrowDown}, // next page, next sentence
    {67, "application-exit", QStyle::SP_DialogCloseButton},
    {74, "document-save", QStyle::SP_DialogSaveButton},
    {154, "document-new", QStyle::SP_FileDialogNewFolder},
    // "clear all" of the records: the picture must not invite a click that
    // deletes.
    {160, "edit-clear", QStyle::SP_DialogResetButton},
    {162, "edit-delete", QStyle::SP_TrashIcon},
    {169, "dialog-cancel", QStyle::SP_DialogCancelButton},
    {218, "document-send", QStyle::SP_DialogApplyButton},
    {226, "media-playback-start", QStyle::SP_MediaPlay},
    {227, "media-playback-pause", QStyle::SP_MediaPause},
    {228, "media-playback-stop", QStyle::SP_MediaStop},
};

// Empty bytes or data that cannot be decoded leave the image null, which callers test with isNull.
QImage ResourceImage(const char* name) {
    const auto bytes = ResourceRegistry::Find(name, "PNG");
    QImage image;
    if (!bytes.empty())
        image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG");
    return image;
}

} // namespace

QIcon ImageList::Icon(Own image) {
    // Static, so each resource is decoded only on first use.
    static const QImage strip = ResourceImage("VOREL_BMP");
    // Drawn again at twice the size, for screens scaled to 200 %.
    static const QImage strip2x = ResourceImage("VOREL_BMP_2X");
    if (strip.isNull())
        return {};
    const int index = static_cast<int>(image);
    // Each image is a 16-pixel square at x = 16 × index, so Pause (2) is cut from x 32. The
    // 32-pixel copy from the double-size strip is added so that QIcon can pick it on scaled
    // screens.
    QIcon icon(QPixmap::fromImage(strip.copy(16 * index, 0, 16, 16)));
    if (!strip2x.isNull())
        icon.addPixmap(QPixmap::fromImage(strip2x.copy(32 * index, 0, 32, 32)));
    return icon;
}

QIcon ImageList::Icon(Kit image) {
    QStyle* style = QApplication::style();
    const auto themed = [style](const char* name, QStyle::StandardPixmap fallback) {
        return QIcon::fromTheme(QString::fromLatin1(name), style->standardIcon(fallback));
    };
    switch (image) {
    case Kit::Password:
        return themed("dialog-password", QStyle::SP_DialogApplyButton);
    case Kit::Save:
        return themed("document-save", QStyle::SP_DialogSaveButton);
    case Kit::User:
        return themed("user-identity", QStyle::SP_DirHomeIcon);
    case Kit::Open:
        return themed("document-open", QStyle::SP_DialogOpenButton);
    case Kit::Info:
        return themed("dialog-information", QStyle::SP_MessageBoxInformation);
    case Kit::Refresh:
        return themed("view-refresh", QStyle::SP_BrowserReload);
    case Kit::Panel:
    // Panel and any value not listed fall back to the computer image.
    default:
        return themed("computer", QStyle::SP_ComputerIcon);
    }
}

QIcon ImageList::Numbered(int number) {
    for (const NumberedImage& entry : kNumbered)
        if (entry.number == number)
            return QIcon::fromTheme(QString::fromLatin1(entry.theme),
                                    QApplication::style()->standardIcon(entry.fallback));
    return {};
}

QPixmap ImageList::Logo() {
    static const QImage logo = ResourceImage("LOGO_BMP");
    static const QImage logo2x = ResourceImage("LOGO_BMP_2X");
    // The double-size logo is used only on scaled screens; a device pixel ratio of 2.0 makes it
    // draw at the logo's logical size.
    if (qApp->devicePixelRatio() <= 1.0 || logo2x.isNull())
        return QPixmap::fromImage(logo);
    QPixmap sharp = QPixmap::fromImage(logo2x);
    sharp.setDevicePixelRatio(2.0);
    return sharp;
}

} // namespace vorel
