#pragma once

#include <QIcon>

namespace vorel {

// The button images of the dictation windows by their number in the
// program's image list: a theme icon, else the style's standard one.
class ListenImages {
public:
    static QIcon Image(int number);
};

} // namespace vorel
