#pragma once

#include <QColor>

namespace vorel {

// The program's own colours are picked on a light background. Under a dark
// palette they would fade into it, so each is kept at the contrast screen
// text needs against the background it is drawn on: lightened on a dark
// one, darkened on a light one, its hue kept.
class ReadableColour {
public:
    static constexpr double kMinContrast = 4.5;

    // The contrast ratio of two colours, 1 (same) to 21 (black on white).
    static double Contrast(const QColor& a, const QColor& b);
    // ink where it reads on background; otherwise the nearest shade of it
    // that does.
    static QColor On(const QColor& ink, const QColor& background);
};

} // namespace vorel
