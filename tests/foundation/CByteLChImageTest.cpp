/*
 * Tests a byte-per-channel L, C, h image and its cursor class. The image owns one pixel block of
 * width times height pixels and counts nested locks. Each cursor keeps the image locked while it
 * exists and walks pixels in row order. The tests check that Init reuses the block when the pixel
 * count is unchanged, and that a zero or oversize Init leaves an empty image. They also check that
 * copies carry pixels, that positions past the block give null, and that the chroma histogram
 * counts only pixels inside a lightness and hue window, starting at the cursor.
 */
#include "foundation/CByteLChImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CByteLChImageTest, InitKeepsABlockOfTheSameByteSize) {
    CByteLChImage image(2, 3);
    ASSERT_EQ(image.GetSize(), 6u);
    image.Fill({1, 2, 3});
    tagByteLCh* before = image.Lock();
    image.Unlock();
    // 2x3 and 3x2 both hold 6 pixels, so Init keeps the same block: the pointer is unchanged and
    // the last pixel still has the filled hue 3.
    EXPECT_TRUE(image.Init(3, 2));
    EXPECT_EQ(image.GetWidth(), 3u);
    EXPECT_EQ(image.Lock(), before);
    EXPECT_EQ(image.Lock()[5].h, 3);
    // Lock was called twice above, and the count is nested, so two Unlock calls are needed.
    image.Unlock();
    image.Unlock();

    // A zero dimension fails and resets the image to 0 by 0 rather than keeping the old 3x2 size.
    EXPECT_FALSE(image.Init(0, 7));
    EXPECT_EQ(image.GetWidth(), 0u);
    EXPECT_EQ(image.GetHeight(), 0u);
    // 2^32 / 3 pixels and more fail like an allocation failure.
    EXPECT_FALSE(image.Init(65536, 65536 / 3 + 1));
    EXPECT_EQ(image.GetSize(), 0u);
}

TEST(CByteLChImageTest, CopiesCarrySizeAndPixels) {
    CByteLChImage a(4, 2);
    a.Fill({9, 8, 7});
    // b is copy-constructed and c is copy-assigned over a 1x1 image; both must end up 4x2 with the
    // fill.
    CByteLChImage b(a);
    CByteLChImage c(1, 1);
    c = a;
    for (CByteLChImage* img : {&b, &c}) {
        ASSERT_EQ(img->GetWidth(), 4u);
        CAccessByteLChImage cursor(img);
        tagByteLCh p{};
        // (3,1) is offset 3 + 1 * 4 = 7, the last pixel of the 4x2 block.
        cursor.SetCurrentPos(3, 1);
        cursor.ReadPixel(p);
        EXPECT_EQ(p.L, 9);
        EXPECT_EQ(p.h, 7);
    }
    // x past the width carries into the next row; an offset past the block is refused.
    CAccessByteLChImage cursor(&a);
    // The offset is x + y * width: (5,0) gives 5 and (1,1) gives 1 + 4 = 5, so both calls return
    // the same pointer.
    EXPECT_EQ(cursor.SetCurrentPos(5, 0), cursor.SetCurrentPos(1, 1));
    EXPECT_NE(cursor.SetCurrentPos(7, 0), nullptr);
    // (8,0) is offset 8, one past the 8-pixel block; (0,2) is 0 + 2 * 4 = 8 as well.
    EXPECT_EQ(cursor.SetCurrentPos(8, 0), nullptr);
    EXPECT_EQ(cursor.SetCurrentPos(0, 2), nullptr);
    c = CByteLChImage();
    EXPECT_EQ(c.GetSize(), 0u);
}

TEST(CByteLChImageTest, CursorLocksCountedAndStopsAtTheEnd) {
    CByteLChImage image(2, 1);
    {
        CAccessByteLChImage first(&image);
        {
            // Destroying this inner cursor must not release the lock the outer one still holds.
            CAccessByteLChImage second(&image);
            EXPECT_TRUE(image.IsLocking());
        }
        // The first cursor still holds the image.
        EXPECT_TRUE(image.IsLocking());
        // Each write stores at the current position and advances, so two writes fill the 2x1
        // image.
        first.WritePixel({1, 1, 1});
        first.WritePixel({2, 2, 2});
        first.WritePixel({3, 3, 3}); // past the end: dropped
        tagByteLCh p{7, 7, 7};
        // A null position leaves ReadPixel with nothing to read, so p keeps its preset 7.
        EXPECT_EQ(first.SetCurrentPos(2, 0), nullptr);
        first.ReadPixel(p);
        EXPECT_EQ(p.L, 7);
        first.SetCurrentPos(1, 0);
        first.ReadPixel(p);
        EXPECT_EQ(p.L, 2);
    }
    EXPECT_FALSE(image.IsLocking());

    CByteLChImage empty;
    CAccessByteLChImage cursor(&empty);
    unsigned long hist[256];
    // hist[0] is preset so the check shows that the cells are cleared even when there are no
    // pixels.
    hist[0] = 99;
    cursor.GetHistgramC(hist, 256, 0, 255, 0, 255);
    EXPECT_EQ(hist[0], 0u);
}

TEST(CByteLChImageTest, ChromaHistogramCountsTheLightnessAndHueWindow) {
    // One pixel for every hue byte, chroma = hue, lightness = hue / 2.
    CByteLChImage image(16, 16);
    {
        CAccessByteLChImage writer(&image);
        // 256 writes fill the 16x16 image in row order, so each pixel's index equals its hue byte.
        for (int h = 0; h < 256; ++h) {
            writer.WritePixel(
                {static_cast<uint8_t>(h / 2), static_cast<uint8_t>(h), static_cast<uint8_t>(h)});
        }
    }
    struct Case {
        uint8_t Lmin, Lmax, hMin, hMax;
        std::vector<int> counted; // hue bytes counted (== chroma cells set to 1)
    };
    auto range = [](int from, int to) {
        std::vector<int> v;
        for (int i = from; i <= to; ++i) {
            v.push_back(i);
        }
        return v;
    };
    std::vector<int> wrapped = range(200, 255);
    for (int i = 0; i <= 20; ++i) {
        wrapped.push_back(i);
    }
    // Lmin 10 to Lmax 20 keeps h / 2 in 10..20, which is hues 20..41. Lmin above Lmax counts
    // nothing.
    const Case cases[] = {
        {0, 255, 200, 20, wrapped},      {0, 255, 30, 30, {30}}, {0, 255, 0, 255, range(0, 255)},
        {10, 20, 0, 255, range(20, 41)}, {20, 10, 0, 255, {}},
    };
    for (const Case& c : cases) {
        CAccessByteLChImage reader(&image);
        // Cells preset to 5 show that every cell is cleared before counting; chroma equals hue, so
        // each counted pixel sets its own cell to 1.
        std::vector<unsigned long> hist(256, 5);
        reader.GetHistgramC(hist.data(), 256, c.Lmin, c.Lmax, c.hMin, c.hMax);
        std::vector<unsigned long> want(256, 0);
        for (int h : c.counted) {
            want[h] = 1;
        }
        EXPECT_EQ(hist, want) << int(c.hMin) << " ... " << int(c.hMax);
    }

    // Counting starts at the current pixel; fewer cells than 256 are never overrun.
    CAccessByteLChImage reader(&image);
    // (0,15) is pixel 240, so only bytes 240..255 are left to count.
    reader.SetCurrentPos(0, 15);
    std::vector<unsigned long> hist(300, 5);
    // With 250 cells, chroma 240..249 is counted and 250..255 is dropped. Cells below 240 are
    // cleared, and cell 250 keeps its 5.
    reader.GetHistgramC(hist.data(), 250, 0, 255, 0, 255);
    EXPECT_EQ(hist[239], 0u);
    EXPECT_EQ(hist[240], 1u);
    EXPECT_EQ(hist[249], 1u);
    EXPECT_EQ(hist[250], 5u);
}

} // namespace
