/*
 * Tests how CRGBImage exchanges pixels with a 24-bit CImageEx bitmap. RecvFromCImageEx imports a
 * source rectangle of the bitmap into a destination rectangle of the image, and SendToCImageEx
 * exports the other way. Either can go through gamma tables and a colour matrix, call a progress
 * function once per destination row, and report cancellation through a char flag. The cases cover
 * widths above 32,767, rectangles reaching outside either image, nearest-neighbour scaling, tables
 * and matrix together on import, failure on an empty bitmap and a cancel on the last row. Results
 * are read back pixel by pixel through CAccessRGBImage or from the bitmap's bytes.
 */
#include "foundation/CRGBImage.h"

#include "foundation/CAccessRGBImage.h"
#include "foundation/CGammaTable.h"
#include "foundation/CRGBMatrix.h"
#include "imagefiles/CImageEx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

bool same(const RGBColor& a, const RGBColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Reads one pixel through a fresh CAccessRGBImage cursor. c starts at 0xDEAD in every channel, so
// a pixel that GetPixel does not fill shows up as that value rather than as zero.
RGBColor pixelAt(CRGBImage& image, int x, int y) {
    CAccessRGBImage cursor(&image);
    RGBColor c{0xDEAD, 0xDEAD, 0xDEAD};
    cursor.GetPixel(x, y, c);
    return c;
}

// Fills a 65,536-entry table from entry(i) and gives the same table to red, green and blue, so one
// lambda, such as the identity or i / 2, describes all three channels.
CRGBGammaTable tablesOf(unsigned short (*entry)(int)) {
    CRGBGammaTable t;
    std::vector<unsigned short> e(65536);
    for (int i = 0; i < 65536; ++i) {
        e[i] = entry(i);
    }
    t.m_RTable.SetTable(e.data(), 65536);
    t.m_GTable.SetTable(e.data(), 65536);
    t.m_BTable.SetTable(e.data(), 65536);
    return t;
}

// State shared with the progress callback through its void* parameter. calls counts the
// invocations; cancelAfter is how many calls may pass before the callback asks to stop, and the
// default ~0UL never stops.
struct Counter {
    unsigned long calls = 0;
    unsigned long cancelAfter = ~0UL;
};

// A progress callback in the form the exchange takes. It ignores both numbers, counts the call,
// and returns 0 once the count exceeds cancelAfter and 1 before that. With cancelAfter 3, calls 1
// to 3 return 1 and call 4 returns 0, which the exchange treats as a cancel.
signed char count(unsigned long, unsigned long, void* param) {
    auto* c = static_cast<Counter*>(param);
    return ++c->calls > c->cancelAfter ? 0 : 1;
}

// A bitmap wider than 32,767 pixels: the exchange counts positions in int.
TEST(CRGBImageExchangeTest, WideBitmapsRoundTripThroughSixteenBits) {
    // 40,000 columns, more than a 16-bit signed position can reach.
    constexpr int kWidth = 40000;
    CImageEx bitmap;
    ASSERT_EQ(bitmap.Create(kWidth, 3, 24), 1);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = bitmap.GetPixelAddress(x, y);
            // The first byte, which reads back as red, holds x's low 8 bits, green holds x's high
            // bits and blue holds y × 50. At (39999, 2) that is 0x3F, 0x9C and 100 (0x64); each
            // byte widened to 16 bits by repeating it gives the colour checked below.
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(x >> 8);
            p[2] = static_cast<uint8_t>(y * 50);
        }
    }
    CRGBImage image(kWidth, 3);
    const CRect whole{0, 0, kWidth, 3};
    // Starts at 9, neither 0 nor 1, so the check after the call proves the call wrote the flag; a
    // finished exchange leaves 0.
    char cancel = 9;
    Counter rows;
    ASSERT_TRUE(
        image.RecvFromCImageEx(&bitmap, whole, whole, nullptr, nullptr, count, &rows, &cancel));
    EXPECT_EQ(cancel, 0);
    // One progress call for each of the 3 destination rows.
    EXPECT_EQ(rows.calls, 3u);
    EXPECT_TRUE(same(pixelAt(image, 39999, 2), RGBColor{0x3F3F, 0x9C9C, 0x6464}));

    CImageEx out;
    ASSERT_EQ(out.Create(kWidth, 3, 24), 1);
    CRGBMatrix unit;
    const CRGBGammaTable identity = tablesOf([](int i) { return static_cast<unsigned short>(i); });
    // A non-const copy, because SendToCImageEx takes the tables through a non-const pointer.
    CRGBGammaTable tables = identity;
    ASSERT_TRUE(image.SendToCImageEx(&out, whole, whole, &unit, &tables, nullptr, nullptr, &cancel,
                                     nullptr, nullptr));
    // The export goes through the default matrix and identity tables, and every byte must come
    // back as it was. Widening 8 bits to 16 and narrowing back loses nothing here.
    EXPECT_EQ(0, std::memcmp(out.m_pImageRep->data(), bitmap.m_pImageRep->data(),
                             bitmap.m_pImageRep->byteCount()));

    // Without any conversion the rows go straight between the two buffers.
    CImageEx direct;
    ASSERT_EQ(direct.Create(kWidth, 3, 24), 1);
    // With no matrix and no tables, the export must give the same bytes.
    ASSERT_TRUE(image.SendToCImageEx(&direct, whole, whole, nullptr, nullptr, nullptr, nullptr,
                                     &cancel, nullptr, nullptr));
    EXPECT_EQ(0, std::memcmp(direct.m_pImageRep->data(), bitmap.m_pImageRep->data(),
                             bitmap.m_pImageRep->byteCount()));
}

// Rectangles reaching outside either side are clipped, with or without conversions.
TEST(CRGBImageExchangeTest, RectanglesAreClippedToBothImages) {
    CImageEx bitmap;
    ASSERT_EQ(bitmap.Create(6, 4, 24), 1);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            uint8_t* p = bitmap.GetPixelAddress(x, y);
            // Only the first channel varies, as x × 10 + y, so each value read back names its
            // source pixel: 31 is column 3, row 1.
            p[0] = static_cast<uint8_t>(x * 10 + y), p[1] = p[2] = 0;
        }
    }
    CRGBGammaTable identity = tablesOf([](int i) { return static_cast<unsigned short>(i); });
    // The same checks run once without tables and once with identity tables, so clipping must
    // agree with and without a conversion.
    for (CRGBGammaTable* tables : {static_cast<CRGBGammaTable*>(nullptr), &identity}) {
        CRGBImage image(4, 3);
        image.Fill({1, 1, 1});
        // Source (2, 1) ... (6, 4) onto destination (-1, 1) ... (3, 4).
        ASSERT_TRUE(image.RecvFromCImageEx(&bitmap, CRect{2, 1, 6, 4}, CRect{-1, 1, 3, 4}, tables,
                                           nullptr, nullptr, nullptr, nullptr));
        // The rectangles have the same size and differ by 3 columns, so destination x is source x
        // − 3, and destination column 0 takes source column 3. Values widen by × 257: 31 becomes
        // 31 × 257.
        EXPECT_EQ(pixelAt(image, 0, 1).red, (30 + 1) * 257); // source column 3
        // Destination (2, 2) takes source (5, 2), the bitmap's last column.
        EXPECT_EQ(pixelAt(image, 2, 2).red, (50 + 2) * 257);
        EXPECT_EQ(pixelAt(image, 3, 2).red, 1); // beyond the source's width: untouched
        // Row 0 lies above the destination rectangle and keeps the fill value.
        EXPECT_EQ(pixelAt(image, 0, 0).red, 1);

        CImageEx out;
        ASSERT_EQ(out.Create(3, 2, 24), 1);
        // Image (1, 1)–(5, 3) goes onto the 3 × 2 bitmap at (−1, 0). Output (0, 0) takes image (2,
        // 1), which received bitmap (5, 1) = 51 on import; narrowed back it is the 51 checked
        // next.
        ASSERT_TRUE(image.SendToCImageEx(&out, CRect{1, 1, 5, 3}, CRect{-1, 0, 3, 2}, nullptr,
                                         tables, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(out.GetPixelAddress(0, 0)[0], 50 + 1);
    }
}

// Part of the source rectangle lies outside the image (left, right and below): the output
// pixels it maps to keep what the bitmap held, with every conversion and at every scale, and
// the ones inside get their source pixel.
TEST(CRGBImageExchangeTest, ExportNeverWritesPixelsWhoseSourceIsOutsideTheImage) {
    CRGBImage image(4, 3);
    {
        CAccessRGBImage c(&image);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                // Writes go in row order with x innermost. The colour's high byte is x × 16 + y,
                // so after export the first byte names the source pixel.
                c.WritePixel({static_cast<uint16_t>((x * 16 + y) << 8), 0, 0});
            }
        }
    }
    CRGBGammaTable identity = tablesOf([](int i) { return static_cast<unsigned short>(i); });
    CRGBMatrix unit;
    struct Case {
        const char* name;
        CRect dest;
        CRGBMatrix* matrix;
        CRGBGammaTable* tables;
    };
    // Source columns -2 ... 5 and rows 1 ... 4 of a 4 x 3 image.
    const CRect source{-2, 1, 6, 5};
    const Case cases[] = {
        {"same size, no conversion", CRect{0, 0, 8, 4}, nullptr, nullptr},
        {"same size, tone tables", CRect{0, 0, 8, 4}, nullptr, &identity},
        {"same size, matrix and tables", CRect{0, 0, 8, 4}, &unit, &identity},
        {"doubled, no conversion", CRect{0, 0, 16, 8}, nullptr, nullptr},
        {"doubled, tone tables", CRect{0, 0, 16, 8}, nullptr, &identity},
    };
    constexpr uint8_t kUntouched = 0xEE;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImageEx out;
        ASSERT_EQ(out.Create(16, 8, 24), 1);
        // Every byte starts at 0xEE, so a pixel written from outside the image shows as a
        // mismatch.
        std::memset(out.m_pImageRep->row(0), kUntouched, out.m_pImageRep->byteCount());
        ASSERT_TRUE(image.SendToCImageEx(&out, source, c.dest, c.matrix, c.tables, nullptr,
                                         nullptr, nullptr, nullptr, nullptr));
        // The source rectangle is 8 columns wide, so scale is 1 for an 8-wide destination and 2
        // for a 16-wide one. At scale 2, output (5, 3) maps to source (5 / 2 − 2, 3 / 2 + 1) = (0,
        // 2).
        const int scale = (c.dest.right - c.dest.left) / 8;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                const int sx = x / scale + source.left;
                const int sy = y / scale + source.top;
                // An output pixel is written only when it lies inside the destination rectangle
                // and its source pixel inside the 4 × 3 image. At scale 1, output x = 1 maps to
                // source column −1, so it must keep 0xEE; output row 2 maps to source row 3, below
                // the image.
                const bool written = x < 8 * scale && y < 4 * scale && sx >= 0 && sx < 4 &&
                                     sy >= 0 && sy < 3;
                const uint8_t* p = out.GetPixelAddress(x, y);
                if (written) {
                    // The first byte is the high byte of (sx × 16 + sy) << 8, that is sx × 16 +
                    // sy; the second byte is zero because green was zero.
                    EXPECT_EQ(p[0], sx * 16 + sy) << x << "," << y;
                    EXPECT_EQ(p[1], 0) << x << "," << y;
                } else {
                    EXPECT_EQ(p[0], kUntouched) << x << "," << y;
                    EXPECT_EQ(p[1], kUntouched) << x << "," << y;
                }
            }
        }
    }
}

TEST(CRGBImageExchangeTest, ImportAppliesTablesThenMatrix) {
    CImageEx bitmap;
    ASSERT_EQ(bitmap.Create(4, 2, 24), 1);
    uint8_t* p = bitmap.GetPixelAddress(1, 1);
    p[0] = 0x80, p[1] = 0x40, p[2] = 0x20;
    // Tables that halve every sample, so their effect can be seen in the result.
    CRGBGammaTable half = tablesOf([](int i) { return static_cast<unsigned short>(i / 2); });
    // Exchanges red and green and keeps blue. The matrix is symmetric, so row order and column
    // order give the same result.
    const double swap[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    CRGBMatrix swapRG{CStdMatrix(3, 3, swap)};
    CRGBImage image(4, 2);
    const CRect whole{0, 0, 4, 2};
    ASSERT_TRUE(
        image.RecvFromCImageEx(&bitmap, whole, whole, &half, &swapRG, nullptr, nullptr, nullptr));
    // The bitmap's 0x80, 0x40, 0x20 widen to 0x8080, 0x4040, 0x2020. Halved by the tables and with
    // red and green exchanged by the matrix, they give 0x2020, 0x4040, 0x1010.
    EXPECT_TRUE(same(pixelAt(image, 1, 1), RGBColor{0x4040 / 2, 0x8080 / 2, 0x2020 / 2}));

    // Enlarging 2 x 1 source pixels onto 4 x 2: each source pixel is repeated.
    CRGBImage big(4, 2);
    // Source columns 0 and 1 of row 1 are stretched over 4 × 2, so destination column x takes
    // source column x × 2 / 4. Columns 2 and 3 of both rows take the pixel set at (1, 1); columns
    // 0 and 1 take (0, 1), which reads back as zero.
    ASSERT_TRUE(big.RecvFromCImageEx(&bitmap, CRect{0, 1, 2, 2}, whole, nullptr, nullptr, nullptr,
                                     nullptr, nullptr));
    EXPECT_TRUE(same(pixelAt(big, 2, 0), RGBColor{0x8080, 0x4040, 0x2020}));
    EXPECT_TRUE(same(pixelAt(big, 3, 1), RGBColor{0x8080, 0x4040, 0x2020}));
    EXPECT_TRUE(same(pixelAt(big, 1, 1), RGBColor{0, 0, 0}));

    // No bitmap, or one without pixels: a clean failure.
    CImageEx empty;
    // Starts at 9 so the check below proves the failing call still writes 0 to the flag.
    char cancel = 9;
    EXPECT_FALSE(
        image.RecvFromCImageEx(&empty, whole, whole, nullptr, nullptr, nullptr, nullptr, &cancel));
    EXPECT_EQ(cancel, 0);
    EXPECT_FALSE(
        image.RecvFromCImageEx(nullptr, whole, whole, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(image.SendToCImageEx(&empty, whole, whole, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr));
}

TEST(CRGBImageExchangeTest, ExportResamplesByNearestNeighbour) {
    // Source rows are distinct greys: row r has 0x0100 * (r + 1) in every channel, column c adds
    // c to red.
    CRGBImage image(10, 100);
    {
        CAccessRGBImage c(&image);
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 10; ++x) {
                // y % 200 equals y for these 100 rows. Green's high byte is y + 1 and red's is y +
                // 1 + 16x, modulo 256, so one output pixel names both its source row and its
                // source column.
                const uint16_t v = static_cast<uint16_t>(0x0100 * (y % 200 + 1));
                c.WritePixel({static_cast<uint16_t>(v + x * 0x1000), v, v});
            }
        }
    }
    CRGBMatrix unit;
    CRGBGammaTable identity = tablesOf([](int i) { return static_cast<unsigned short>(i); });
    struct Case {
        int dstW, dstH;
        int probeX, probeY;
        int srcX, srcY; // floor(probe x src / dst)
    };
    // For the 5 × 50 case, probe (4, 49) takes source (4 × 10 / 5, 49 × 100 / 50) = (8, 98).
    const Case cases[] = {
        {10, 300, 7, 299, 7, 99}, // each source line stored three times
        {10, 300, 3, 1, 3, 0},
        {5, 50, 4, 49, 8, 98}, // reducing by 2
        {20, 100, 19, 0, 9, 0},
    };
    for (const Case& c : cases) {
        CImageEx out;
        ASSERT_EQ(out.Create(c.dstW, c.dstH, 24), 1);
        Counter rows;
        ASSERT_TRUE(image.SendToCImageEx(&out, CRect{0, 0, 10, 100}, CRect{0, 0, c.dstW, c.dstH},
                                         &unit, &identity, count, &rows, nullptr, nullptr,
                                         nullptr));
        // One progress call for each destination row, not each source row.
        EXPECT_EQ(rows.calls, static_cast<unsigned long>(c.dstH));
        const uint8_t* p = out.GetPixelAddress(c.probeX, c.probeY);
        EXPECT_EQ(p[1], c.srcY + 1) << c.dstW << "x" << c.dstH;
        // The first byte is red's high byte, srcY + 1 + srcX × 16, cut to 8 bits: for (8, 98) that
        // is 99 + 128 = 227.
        EXPECT_EQ(p[0], static_cast<uint8_t>(c.srcY + 1 + c.srcX * 0x10))
            << c.dstW << "x" << c.dstH;
    }
}

TEST(CRGBImageExchangeTest, CancelOnTheLastRowIsReported) {
    CRGBImage image(8, 4);
    image.Fill({0x1234, 0x5678, 0x9ABC});
    CImageEx out;
    ASSERT_EQ(out.Create(8, 4, 24), 1);
    CRGBMatrix unit;
    CRGBGammaTable identity = tablesOf([](int i) { return static_cast<unsigned short>(i); });
    const CRect whole{0, 0, 8, 4};
    for (const CRect& dest : {whole, CRect{0, 0, 4, 2}}) {
        Counter rows;
        // One less than the destination's height, so only the call for the last row asks to stop:
        // in the 4-row case calls 1 to 3 go on and call 4 cancels, in the 2-row case call 2
        // cancels.
        rows.cancelAfter = static_cast<unsigned long>(dest.bottom - 1);
        char cancel = 0;
        EXPECT_FALSE(image.SendToCImageEx(&out, whole, dest, &unit, &identity, count, &rows,
                                          &cancel, nullptr, nullptr));
        // A cancelled export returns false and sets the flag to 1.
        EXPECT_EQ(cancel, 1);
        // Reset, so the import's calls are counted from zero and cancel on its own last row.
        rows.calls = 0;
        cancel = 0;
        EXPECT_FALSE(
            image.RecvFromCImageEx(&out, whole, dest, nullptr, nullptr, count, &rows, &cancel));
        EXPECT_EQ(cancel, 1);
    }
    // The rows before the cancel were stored.
    EXPECT_EQ(out.GetPixelAddress(7, 3)[0], 0x12);
}

} // namespace
