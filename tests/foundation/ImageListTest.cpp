/*
 * Checks the picture lookups of ImageList: numbered pictures exist for a fixed set of numbers and
 * are null for others, the program's own icons and 64-pixel logo are built in, the own icons carry
 * a separately drawn 32-pixel version, and the refresh icon is a picture of its own.
 */
#include "foundation/qt/ImageList.h"

#include <QImage>

#include <gtest/gtest.h>

namespace vorel::test {
namespace {

TEST(ImageList, EveryNumberTheWindowsUseHasOnePicture) {
    // Each listed number must give a non-null icon, while the second list shows that numbers
    // outside the set, including zero and negatives, give a null one.
    for (const int number : {1, 2, 67, 74, 154, 160, 162, 169, 218, 226, 227, 228})
        EXPECT_FALSE(ImageList::Numbered(number).isNull()) << number;
    for (const int unknown : {-1, 0, 3, 161, 1000})
        EXPECT_TRUE(ImageList::Numbered(unknown).isNull()) << unknown;
    // Previous and next are told apart.
    EXPECT_NE(ImageList::Numbered(1).cacheKey(), ImageList::Numbered(2).cacheKey());
}

TEST(ImageList, TheProgramsOwnStripAndLogoAreLinkedIn) {
    for (const auto own : {ImageList::Own::Relogin, ImageList::Own::Play, ImageList::Own::Pause,
                           ImageList::Own::Stop})
        EXPECT_FALSE(ImageList::Icon(own).isNull()) << static_cast<int>(own);
    EXPECT_EQ(ImageList::Logo().size(), QSize(64, 64));
}

// Drawn for 200 % screens too, not blown up from 16 pixels.
TEST(ImageList, TheOwnImagesAreDrawnAtTwiceTheSizeToo) {
    const QIcon play = ImageList::Icon(ImageList::Own::Play);
    EXPECT_TRUE(play.availableSizes().contains(QSize(16, 16)));
    EXPECT_TRUE(play.availableSizes().contains(QSize(32, 32)));
    // Device pixel ratio 1.0 makes each pixmap exactly the requested size, so the 16-pixel picture
    // doubled pixel by pixel can be set against the 32-pixel one.
    const QImage sharp = play.pixmap(QSize(32, 32), 1.0).toImage();
    const QImage blown = play.pixmap(QSize(16, 16), 1.0)
                             .toImage()
                             .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    // Both sides are converted to one format first, so any inequality comes from the pixels and
    // not from differing formats.
    EXPECT_NE(sharp.convertToFormat(QImage::Format_ARGB32),
              blown.convertToFormat(QImage::Format_ARGB32));
}

TEST(ImageList, RefreshIsAPictureOfItsOwn) {
    const QImage refresh = ImageList::Icon(ImageList::Kit::Refresh).pixmap(24, 24).toImage();
    EXPECT_FALSE(refresh.isNull());
    // Refresh must differ from numbered picture 160 rendered at the same 24-pixel size.
    EXPECT_NE(refresh, ImageList::Numbered(160).pixmap(24, 24).toImage());
}

} // namespace
} // namespace vorel::test
