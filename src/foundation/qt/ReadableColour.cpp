#include "foundation/qt/ReadableColour.h"

#include <algorithm>
#include <cmath>

namespace vorel {

namespace {

double Linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) +
           0.0722 * Linear(rgb.blueF());
}

} // namespace

double ReadableColour::Contrast(const QColor& a, const QColor& b) {
    const double first = Luminance(a);
    const double second = Luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor ReadableColour::On(const QColor& ink, const QColor& background) {
    if (Contrast(ink, background) >= kMinContrast)
        return ink;
    // Away from the background: up on a dark one, down on a light one. At
    // this split the far end (white or black) always reads at 4.5.
    const bool darkBackground = Luminance(background) < 0.18;
    const QColor hsl = ink.toHsl();
    const float hue = hsl.hslHueF();
    const float saturation = hsl.hslSaturationF();
    float lightness = hsl.lightnessF();
    QColor shade = ink;
    for (int step = 0; step < 100 && Contrast(shade, background) < kMinContrast; ++step) {
        lightness = std::clamp(lightness + (darkBackground ? 0.02F : -0.02F), 0.0F, 1.0F);
        shade = QColor::fromHslF(hue, saturation, lightness, ink.alphaF()).toRgb();
    }
    return shade;
}

} // namespace vorel
