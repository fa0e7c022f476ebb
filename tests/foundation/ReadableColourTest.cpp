/*
 * Tests Contrast, which rates a pair of colours on a scale from 1 to 21 and gives the same value
 * in either order, and On, which returns the ink or a shade of it. Whatever On returns reaches
 * kMinContrast against its background. A coloured ink keeps its hue, and a changed ink moves
 * lighter on a dark background and darker on a light one.
 */
#include "foundation/qt/ReadableColour.h"

#include <gtest/gtest.h>

namespace vorel::test {
namespace {

TEST(ReadableColour, ContrastRunsFromOneToTwentyOne) {
    EXPECT_DOUBLE_EQ(ReadableColour::Contrast(Qt::black, Qt::white), 21.0);
    EXPECT_DOUBLE_EQ(ReadableColour::Contrast(Qt::white, Qt::black), 21.0);
    // Two identical colours give the lowest ratio, 1.
    EXPECT_DOUBLE_EQ(ReadableColour::Contrast(QColor(90, 90, 90), QColor(90, 90, 90)), 1.0);
    // The usual reference pair: mid grey on white, just under 4.5.
    EXPECT_NEAR(ReadableColour::Contrast(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
}

TEST(ReadableColour, InkThatFadesIntoItsBackgroundIsShadedAwayFromIt) {
    const QColor dark(0x2a, 0x2a, 0x2a);
    const QColor light(0xff, 0xff, 0xff);
    const QColor mid(0x80, 0x80, 0x80);
    const struct {
        const char* name;
        QColor ink;
        QColor background;
        bool changed;
    } cases[] = {
        {"dark green on white stays", QColor(0, 120, 40), light, false},
        {"dark green on dark grey is lightened", QColor(0, 120, 40), dark, true},
        {"red on dark grey is lightened", QColor(200, 0, 0), dark, true},
        {"near-black on dark grey", QColor(48, 44, 50), dark, true},
        {"black on black", Qt::black, Qt::black, true},
        {"yellow on white is darkened", QColor(255, 230, 0), light, true},
        {"white on white", Qt::white, Qt::white, true},
        {"grey on mid grey", QColor(0x90, 0x90, 0x90), mid, true},
        {"white on dark grey stays", Qt::white, dark, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor shade = ReadableColour::On(c.ink, c.background);
        EXPECT_GE(ReadableColour::Contrast(shade, c.background), ReadableColour::kMinContrast);
        EXPECT_EQ(shade != c.ink, c.changed);
        // A coloured mark keeps its colour: only its lightness moves.
        if (c.ink.hslSaturation() > 0 && shade.hslSaturation() > 0 && shade != Qt::white &&
            shade != Qt::black) {
            EXPECT_NEAR(shade.hslHueF(), c.ink.hslHueF(), 0.02);
        }
        if (c.changed) {
            // The ink is converted to HSL so its lightness is measured the same way as the
            // shade's. A background lightness below 0.5 must give a lighter shade.
            const bool lighter = shade.lightnessF() > c.ink.toHsl().lightnessF();
            EXPECT_EQ(lighter, c.background.lightnessF() < 0.5F);
        }
    }
}

} // namespace
} // namespace vorel::test
