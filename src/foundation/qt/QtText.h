#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace vorel {

// The edge between the model's 8-bit text and the widgets.
class QtText {
public:
    static QString ToQString(std::string_view local);
    static std::string FromQString(const QString& text);
};

} // namespace vorel
