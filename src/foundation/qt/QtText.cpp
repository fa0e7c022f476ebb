/*
 * Converts between the model's 8-bit local text and QString by way of UTF-8, with TextCodec on one
 * side and Qt on the other.
 */
#include "foundation/qt/QtText.h"

#include "foundation/TextCodec.h"

namespace vorel {

QString QtText::ToQString(std::string_view local) {
    const std::string utf8 = TextCodec::ToUtf8(local);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string QtText::FromQString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return TextCodec::FromUtf8(
        std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

} // namespace vorel
