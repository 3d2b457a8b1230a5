/*
 * Table-driven checks of how the preview frame is sized and centred for fit and zoom, and how
 * points and rectangles move between the displayed rectangle and image-file coordinates. They also
 * cover the vertical flip and the source and destination of a draw. Each case gives its inputs and
 * the exact frame size and display rectangle expected. Degenerate inputs are included: no image, a
 * negative area, and empty rectangles.
 */
#include "shell/PreviewGeometry.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(PreviewGeometry, SizingFitsOrZoomsAndCentres) {
    struct Case {
        const char* name;
        bool ready;
        double imageW, imageH, visibleW, visibleH, rate;
        unsigned frameW, frameH;
        QRectF display;
    };
    // Fit scales by the smaller ratio: 4000x3000 into 1000x600 gives 0.2, so 800x600 with
    // (1000-800)/2=100 margin. 4000x1000 gives 0.25, so 1000x250 at y=(600-250)/2=175. A nonzero
    // rate multiplies the image size (300x200 at 2 gives 600x400). The frame grows when the result
    // exceeds the area, and an odd 201-pixel margin halves down to 100.
    const Case cases[] = {
        {"fit landscape", true, 4000, 3000, 1000, 600, 0, 1000, 600, QRectF(100, 0, 800, 600)},
        {"fit wide", true, 4000, 1000, 1000, 600, 0, 1000, 600, QRectF(0, 175, 1000, 250)},
        {"zoom 2 small", true, 300, 200, 1000, 600, 2, 1000, 600, QRectF(200, 100, 600, 400)},
        {"zoom beyond area", true, 4000, 3000, 1000, 600, 0.5, 2000, 1500,
         QRectF(0, 0, 2000, 1500)},
        {"odd margin halves down", true, 100, 100, 301, 100, 1, 301, 100,
         QRectF(100, 0, 100, 100)},
        {"no image", false, 4000, 3000, 1000, 600, 0, 1000, 600, QRectF(0, 0, 0, 0)},
        {"negative area", true, 4000, 3000, -5, 600, 0, 0, 600, QRectF(0, 300, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreviewFrame f =
            sizePreview(c.ready, c.imageW, c.imageH, c.visibleW, c.visibleH, c.rate);
        EXPECT_EQ(f.width, c.frameW);
        EXPECT_EQ(f.height, c.frameH);
        EXPECT_EQ(f.display, c.display);
    }
    // Zoom 2 of 300 x 200 gives a 300 x 200 preview: never larger than the working image.
    const CRect v = validImageRect(QRectF(200, 100, 600, 400));
    // The preview is capped at the working image's size, so the 600x400 shown area still yields
    // 300x200.
    const CRect p = previewRect(v, 300, 200);
    EXPECT_EQ(p, (CRect{0, 0, 300, 200}));
    EXPECT_EQ(previewRect(validImageRect(QRectF(100, 0, 800, 600)), 4000, 3000),
              (CRect{0, 0, 800, 600}));
}

TEST(PreviewGeometry, MappingRoundTripsAndRefusesOutside) {
    // Edges are truncated: left 100.7 becomes 100, and the right edge 100.7+800.6=901.3 becomes
    // 901.
    const CRect v = validImageRect(QRectF(100.7, 0, 800.6, 600)); // edges truncate
    EXPECT_EQ(v, (CRect{100, 0, 901, 600}));
    const CRect fit{100, 0, 900, 600}; // 4000 x 3000 shown at 1/5
    struct Case {
        long xf, yf;
    };
    // Each shown pixel covers five file pixels at this scale, so file coordinates that are
    // multiples of five survive the round trip exactly.
    for (const Case& c : {Case{0, 0}, Case{5, 5}, Case{1995, 1500}, Case{3995, 2995}}) {
        long x, y, bx, by;
        imageFileToImagePoint(fit, 4000, 3000, c.xf, c.yf, x, y);
        ASSERT_TRUE(imageToImageFilePoint(fit, 4000, 3000, x, y, bx, by));
        EXPECT_EQ(bx, c.xf);
        EXPECT_EQ(by, c.yf);
    }
    long xf, yf;
    // The right edge is excluded: x=900 is refused while 899.9 maps. A zero-width rectangle maps
    // nothing.
    EXPECT_FALSE(imageToImageFilePoint(fit, 4000, 3000, 99, 10, xf, yf));
    EXPECT_FALSE(imageToImageFilePoint(fit, 4000, 3000, 900, 10, xf, yf));
    EXPECT_TRUE(imageToImageFilePoint(fit, 4000, 3000, 899.9, 599.9, xf, yf));
    // Nothing shown: no point maps, and nothing divides by zero.
    EXPECT_FALSE(imageToImageFilePoint(CRect{}, 4000, 3000, 0, 0, xf, yf));
    EXPECT_FALSE(imageToImageFilePoint(CRect{50, 50, 50, 80}, 4000, 3000, 50, 60, xf, yf));
}

TEST(PreviewGeometry, FlipAndDrawRectangles) {
    // The height 600.9 is used as 600: top 600-50=550, bottom 600-20=580.
    EXPECT_EQ(imageToLocalRect(CRect{10, 20, 30, 50}, 600.9), (CRect{10, 550, 30, 580}));
    CRect source, dest;
    calcDrawImageRect(QRectF(0, 0, 1000, 600), QRectF(100, 50, 800, 500), 4000, 2500, source,
                      dest);
    EXPECT_EQ(source, (CRect{0, 0, 4000, 2500}));
    EXPECT_EQ(dest, (CRect{100, 50, 900, 550}));
    // Bounds not at the origin: the source is what the bounds show of the image.
    calcDrawImageRect(QRectF(200, 100, 400, 300), QRectF(0, 0, 2000, 1000), 4000, 2000, source,
                      dest);
    // With a 2000x1000 destination showing a 4000x2000 image (scale 2), bounds at 200,100 sized
    // 400x300 take the source 400,200 to 1200,800.
    EXPECT_EQ(source, (CRect{400, 200, 1200, 800}));
    EXPECT_EQ(dest, (CRect{200, 100, 600, 400}));
}

} // namespace
} // namespace qv
