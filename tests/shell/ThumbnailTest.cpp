/*
 * Checks the pure sizing and layout functions of the image list. thumbnailSize and makeThumbnail
 * scale the longer side to 160 with truncation and nearest-neighbour sampling, thumbnailRowHeight
 * maps the list's thumbnail choice to a row height, and IconedCellLayout::compute places the text
 * line, the picture box and the strike-through line of one list cell.
 */
#include "shell/IconedCell.h"
#include "shell/Thumbnail.h"

#include "support/TestImages.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(Thumbnail, SizeFollowsTheAspectWithTruncation) {
    struct Case {
        int w, h, wantW, wantH;
    };
    // 160 x 53 gives 52, since 160 / (160 / 53.0) comes out just under 53 and is truncated; 100000
    // x 10 would truncate to 0 but gives 1; a zero side gives 0 x 0.
    const Case cases[] = {
        {4000, 3000, 160, 120}, {160, 120, 160, 120}, {3000, 4000, 120, 160},
        {500, 500, 160, 160},   {160, 53, 160, 52},   {1000, 333, 160, 53},
        {53, 160, 53, 160},     {100000, 10, 160, 1}, {0, 10, 0, 0},
    };
    for (const Case& c : cases) {
        const PixelSize s = thumbnailSize(c.w, c.h);
        EXPECT_EQ(s.width, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.wantH) << c.w << "x" << c.h;
    }
}

TEST(Thumbnail, NearestNeighbourTakesIntegerSourcePositions) {
    // 7 x 5 source, each pixel naming its own column (red) and row (green).
    Bitmap src;
    ASSERT_TRUE(src.create(7, 5));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            src.row(y)[3 * x] = uint8_t(x);
            src.row(y)[3 * x + 1] = uint8_t(y);
            src.row(y)[3 * x + 2] = 200;
        }
    }
    Bitmap thumb;
    ASSERT_TRUE(makeThumbnail(src, thumb));
    ASSERT_EQ(thumb.width(), 160);
    ASSERT_EQ(thumb.height(), 114); // (int)(160 / (7 / 5.0)) = 114.28...
    // Pairs such as 22 and 23 sit on either side of a step: column (7 * 22) / 160 = 0 but (7 * 23)
    // / 160 = 1, and row (5 * 22) / 114 = 0 but (5 * 23) / 114 = 1.
    for (int j : {0, 1, 22, 23, 57, 113}) {
        for (int k : {0, 22, 23, 45, 46, 159}) {
            EXPECT_EQ(thumb.row(j)[3 * k], (7 * k) / 160) << k;
            EXPECT_EQ(thumb.row(j)[3 * k + 1], (5 * j) / 114) << j;
            EXPECT_EQ(thumb.row(j)[3 * k + 2], 200);
        }
    }
    Bitmap none;
    // An empty source fails.
    EXPECT_FALSE(makeThumbnail(Bitmap(), none));
}

TEST(Thumbnail, RowHeightPerChoice) {
    EXPECT_EQ(thumbnailRowHeight(0), 20);
    EXPECT_EQ(thumbnailRowHeight(1), 80);
    EXPECT_EQ(thumbnailRowHeight(2), 180);
    // Any choice outside 0 to 2 gives height 0.
    EXPECT_EQ(thumbnailRowHeight(3), 0);
    EXPECT_EQ(thumbnailRowHeight(-1), 0);
}

TEST(IconedCellLayout, PictureBoxSitsUnderTheTextLine) {
    struct Case {
        const char* name;
        QRectF frame;
        QSize image;
        QRectF want;
    };
    const Case cases[] = {
        // 200 x 180: box min(194, 154) = 154, at (3, 23); a square picture fills it.
        {"square", QRectF(0, 0, 200, 180), QSize(160, 160), QRectF(3, 23, 154, 154)},
        // Landscape 160 x 120 in the same box: 154 x 115.5, centred vertically.
        {"landscape", QRectF(0, 0, 200, 180), QSize(160, 120), QRectF(3, 42.25, 154, 115.5)},
        // Portrait in a wide cell, offset frame: box min(494, 54) = 54.
        {"portrait", QRectF(10, 100, 500, 80), QSize(120, 160), QRectF(19.75, 123, 40.5, 54)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout =
            IconedCellLayout::compute(c.frame, true, QSizeF(60, 14), false, c.image);
        ASSERT_TRUE(layout.drawImage);
        EXPECT_FALSE(layout.strike);
        EXPECT_EQ(layout.imageRect, c.want);
        // The text line starts 3 below the frame's top; the box below it is min(width - 6, height
        // - 26), 3 in from the left and 23 down.
        EXPECT_EQ(layout.textRect, QRectF(c.frame.x(), c.frame.y() + 3, 60, 14));
    }
}

TEST(IconedCellLayout, FailedEntryIsStruckThroughWithoutPicture) {
    const auto failed = IconedCellLayout::compute(QRectF(0, 0, 200, 180), true, QSizeF(60, 14),
                                                  true, QSize(160, 120));
    EXPECT_TRUE(failed.strike);
    EXPECT_FALSE(failed.drawImage);
    // The strike line runs 1 thick across the text width, at 3 + 14 / 2 - 0.5 = 9.5.
    EXPECT_EQ(failed.strikeRect, QRectF(0, 3 + 6.5, 60, 1));

    const auto noPicture = IconedCellLayout::compute(QRectF(0, 0, 200, 180), true,
                                                     QSizeF(60, 14), false, QSize());
    EXPECT_FALSE(noPicture.drawImage);
    // Rows of 20 points leave no room for a picture.
    const auto shortRow = IconedCellLayout::compute(QRectF(0, 0, 200, 20), true, QSizeF(60, 14),
                                                    false, QSize(160, 120));
    // A 20-high row leaves 20 - 26 < 0 for the box, so no picture is drawn.
    EXPECT_FALSE(shortRow.drawImage);
}

} // namespace
} // namespace qv
