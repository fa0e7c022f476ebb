#include "foundation/qt/ImageList.h"

#include "foundation/ResourceRegistry.h"

#include <QApplication>
#include <QImage>
#include <QStyle>

namespace vorel {

namespace {

QImage ResourceImage(const char* name) {
    const auto bytes = ResourceRegistry::Find(name, "PNG");
    QImage image;
    if (!bytes.empty())
        image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG");
    return image;
}

} // namespace

QIcon ImageList::Icon(Own image) {
    static const QImage strip = ResourceImage("VOREL_BMP");
    if (strip.isNull())
        return {};
    return QIcon(QPixmap::fromImage(strip.copy(16 * static_cast<int>(image), 0, 16, 16)));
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
    case Kit::Panel:
    default:
        return themed("computer", QStyle::SP_ComputerIcon);
    }
}

QPixmap ImageList::Logo() {
    static const QImage logo = ResourceImage("LOGO_BMP");
    return QPixmap::fromImage(logo);
}

} // namespace vorel
