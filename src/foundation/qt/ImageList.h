#pragma once

#include <QIcon>
#include <QPixmap>

namespace vorel {

// The program's shared images: the kit's images from the desktop theme with
// the style's own as fallback, the images the windows name by number, and the
// program's own strip and logo, linked into the program as resources.
class ImageList {
public:
    // The program's own 16 x 16 images (also drawn at 32 x 32), in the order
    // of the strip.
    enum class Own { Relogin = 0, Play = 1, Pause = 2, Stop = 3 };
    enum class Kit { Password, Save, User, Panel, Open, Info, Refresh };

    static QIcon Icon(Own image);
    static QIcon Icon(Kit image);
    // The image a window names by its number; empty for an unknown number.
    static QIcon Numbered(int number);
    // The about box's 64 x 64 logo, in device pixels of the screen's scale.
    static QPixmap Logo();
};

} // namespace vorel
