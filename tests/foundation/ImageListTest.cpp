#include "foundation/qt/ImageList.h"

#include <gtest/gtest.h>

namespace vorel::test {
namespace {

TEST(ImageList, EveryNumberTheWindowsUseHasOnePicture) {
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

} // namespace
} // namespace vorel::test
