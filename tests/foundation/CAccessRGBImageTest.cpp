#include "foundation/CAccessRGBImage.h"

#include "foundation/CByteLChImage.h"
#include "foundation/CCIELab.h"
#include "foundation/CGammaTable.h"
#include "foundation/CPow1by3Table.h"
#include "foundation/CRGBImage.h"
#include "platform/cms/ColorTransform.h"
#include "platform/cms/IccProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// RGB 0 ... 65535 to XYZ 0 ... 100: sRGB primaries with the D65 white.
CStdMatrix srgbToXyz() {
    const double m[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
    CStdMatrix out(3, 3, m);
    double scaled[9];
    for (int i = 0; i < 9; ++i) {
        scaled[i] = m[i] * 100.0 / 65535.0;
    }
    return CStdMatrix(3, 3, scaled);
}

// X = R, Y = G, Z = B on the 0 ... 100 scale.
CStdMatrix channelsAsXyz() {
    const double k = 100.0 / 65535.0;
    const double m[9] = {k, 0, 0, 0, k, 0, 0, 0, k};
    return CStdMatrix(3, 3, m);
}

bool same(const RGBColor& a, const RGBColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

class CursorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CPow1by3Table::GlobalConstract(); }
    CPow1by3Table* table() { return CPow1by3Table::GetPow1by3Table(); }
};

TEST_F(CursorTest, RunsAndSinglePixelsStayInsideTheImage) {
    CRGBImage image(4, 2);
    CAccessRGBImage cursor(&image);
    std::vector<RGBColor> run(12, RGBColor{5, 5, 5});
    cursor.SetCurrentPos(2, 1);
    cursor.WritePixel(run.data(), 12); // only 2 pixels are left in the image
    RGBColor p{1, 1, 1};
    cursor.GetPixel(3, 1, p);
    EXPECT_TRUE(same(p, RGBColor{5, 5, 5}));
    cursor.GetPixel(2, 1, p);
    EXPECT_TRUE(same(p, RGBColor{5, 5, 5}));

    // The position is an offset into the block: x past the width carries into the next row,
    // and only an offset outside the block is refused.
    struct Pos {
        int x, y;
        int index; // -1: refused
    };
    const Pos positions[] = {{4, 0, 4}, {7, 0, 7}, {-1, 1, 3}, {8, 0, -1}, {0, 2, -1},
                             {-1, 0, -1}, {3, 1, 7}};
    for (const Pos& p : positions) {
        RGBColor* at = cursor.SetCurrentPos(p.x, p.y);
        if (p.index < 0) {
            EXPECT_EQ(at, nullptr) << p.x << "," << p.y;
        } else {
            EXPECT_EQ(at, cursor.SetCurrentPos(0, 0) + p.index) << p.x << "," << p.y;
        }
    }
    EXPECT_EQ(cursor.SetCurrentPos(0, 2), nullptr);
    RGBColor untouched{7, 7, 7};
    cursor.ReadPixel(untouched); // past the end: nothing
    EXPECT_TRUE(same(untouched, RGBColor{7, 7, 7}));
    cursor.GetPixel(-1, 0, untouched);
    cursor.SetPixel(0, 2, untouched);
    EXPECT_TRUE(same(untouched, RGBColor{7, 7, 7}));

    CRGBImage empty;
    CAccessRGBImage none(&empty);
    none.ReadPixel(run.data(), 3);
    none.WritePixel(run.data(), 3);
    none.GetAverage(nullptr, untouched);
    EXPECT_TRUE(same(untouched, RGBColor{0, 0, 0}));
}

TEST_F(CursorTest, LabOfWhiteAndBlack) {
    CRGBImage image(2, 1);
    {
        CAccessRGBImage c(&image);
        c.WritePixel({65535, 65535, 65535});
        c.WritePixel({0, 0, 0});
    }
    // A null white is the matrix's white scaled to Y = 100, so full scale is L = 100.
    CAccessRGBImageByLab cursor(&image, table(), srgbToXyz(), nullptr);
    EXPECT_NEAR(cursor.m_White[1], 100.0, 1e-12);
    CCIELab lab[2];
    cursor.ReadPixelLab(lab, 2);
    EXPECT_NEAR(lab[0][0], 100.0, 1e-9);
    EXPECT_NEAR(lab[0][1], 0.0, 1e-9);
    EXPECT_NEAR(lab[0][2], 0.0, 1e-9);
    EXPECT_EQ(lab[1][0], 0.0);
    EXPECT_EQ(lab[1][1], 0.0);
    EXPECT_EQ(lab[1][2], 0.0);
    EXPECT_NEAR(cursor.GetPixelL(0, 0), 100.0, 1e-9);
    double L[2];
    cursor.ReadPixelL(L, 2);
    EXPECT_NEAR(L[0], 100.0, 1e-9);
    EXPECT_EQ(L[1], 0.0);
    EXPECT_TRUE(table()->GetLockCount() > 0);
}

// Every pixel of a grid of RGB values, read as Lab and written back, returns to itself within
// the rounding of the 16-bit channels and the cube-root table.
TEST_F(CursorTest, LabWrittenThenReadBackWithinSixteenBitRounding) {
    constexpr int kSide = 24;
    CRGBImage image(kSide * kSide, kSide);
    std::vector<RGBColor> original;
    {
        CAccessRGBImage c(&image);
        for (int b = 0; b < kSide; ++b) {
            for (int g = 0; g < kSide; ++g) {
                for (int r = 0; r < kSide; ++r) {
                    const RGBColor p{static_cast<uint16_t>(r * 2849),
                                     static_cast<uint16_t>(g * 2849),
                                     static_cast<uint16_t>(b * 2849)};
                    original.push_back(p);
                    c.WritePixel(p);
                }
            }
        }
    }
    const CCIEXYZ d65(95.043, 100.0, 108.879);
    CAccessRGBImageByLab cursor(&image, table(), srgbToXyz(), &d65);
    std::vector<CCIELab> row(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        cursor.SetCurrentPos(0, y);
        cursor.ReadPixelLab(row.data(), kSide * kSide);
        cursor.WritePixelLab(row.data(), kSide * kSide);
    }
    int worst = 0;
    CAccessRGBImage check(&image);
    for (const RGBColor& want : original) {
        RGBColor got;
        check.ReadPixel(got);
        worst = std::max({worst, std::abs(got.red - want.red), std::abs(got.green - want.green),
                          std::abs(got.blue - want.blue)});
    }
    // The table truncates its index and the way back truncates each channel: a few units.
    EXPECT_LE(worst, 3);

    // The single-pixel paths agree with the runs.
    CCIELab single, fromRun;
    cursor.GetPixelLab(5, 3, single);
    cursor.SetCurrentPos(0, 3);
    cursor.ReadPixelLab(row.data(), 6);
    fromRun = row[5];
    EXPECT_EQ(single[0], fromRun[0]);
    EXPECT_EQ(single[2], fromRun[2]);
}

TEST_F(CursorTest, HistogramBins) {
    // Columns: grey at L = 50 (G = 18.42 % of full scale), white, pure red (C far above 150),
    // black. X = R, Y = G, Z = B against the white (100, 100, 100).
    CRGBImage image(4, 3);
    {
        CAccessRGBImage c(&image);
        for (int y = 0; y < 3; ++y) {
            const uint16_t g50 = 12073; // Y = 18.422 %: L just above 50
            c.WritePixel({g50, g50, g50});
            c.WritePixel({65535, 65535, 65535});
            c.WritePixel({65535, 0, 0});
            c.WritePixel({0, 0, 0});
        }
    }
    const CCIEXYZ white(100, 100, 100);
    CAccessRGBImageByLab cursor(&image, table(), channelsAsXyz(), &white);
    EXPECT_GT(cursor.GetPixelL(0, 0), 50.0);
    EXPECT_LT(cursor.GetPixelL(0, 0), 50.01);

    std::vector<unsigned long> histL(256, 9), histC(256, 9), histH(256, 9);
    cursor.GetHistgramLch(histL, histC, histH, 1, nullptr, nullptr);
    EXPECT_EQ(histL[127], 3u); // L = 50
    EXPECT_EQ(histL[255], 3u); // L = 100
    EXPECT_EQ(histL[0], 6u);   // black, and red (L = 0 with these primaries)
    EXPECT_EQ(histC[255], 3u); // red: C is far above 150
    EXPECT_EQ(histC[0], 9u);   // the greys
    unsigned long hues = 0;
    for (unsigned long n : histH) {
        hues += n;
    }
    EXPECT_EQ(hues, 3u); // only the red has C >= 2

    std::vector<unsigned long> onlyL(101, 9);
    cursor.GetHistgramL(onlyL, 1, nullptr);
    EXPECT_EQ(onlyL[50], 3u);
    EXPECT_EQ(onlyL[100], 3u);

    // Step 2 over a 5 x 3 rectangle samples 3 x 2 pixels, clipped to the image here: columns 0
    // and 2 of rows 0 and 2.
    CByteLChImage lch;
    const CRect rect{0, 0, 5, 3};
    cursor.GetHistgramLch(histL, histC, histH, 2, &rect, &lch);
    EXPECT_EQ(lch.GetWidth(), 2u);
    EXPECT_EQ(lch.GetHeight(), 2u);
    CAccessByteLChImage bytes(&lch);
    tagByteLCh p{};
    bytes.ReadPixel(p);
    EXPECT_EQ(p.L, 127);
    EXPECT_EQ(p.C, 0);
    bytes.ReadPixel(p);
    EXPECT_EQ(p.L, 0);
    EXPECT_EQ(p.C, 255);
    EXPECT_EQ(histL[127] + histL[0], 4u);

    // Inside a larger image a 5 x 3 rectangle at step 2 gives a 3 x 2 byte image.
    CRGBImage wide(8, 4);
    wide.Fill({100, 100, 100});
    CAccessRGBImageByLab wideCursor(&wide, table(), channelsAsXyz(), &white);
    const CRect fiveByThree{1, 1, 6, 4};
    wideCursor.GetHistgramLch(histL, histC, histH, 2, &fiveByThree, &lch);
    EXPECT_EQ(lch.GetWidth(), 3u);
    EXPECT_EQ(lch.GetHeight(), 2u);
    unsigned long sampled = 0;
    for (unsigned long n : histL) {
        sampled += n;
    }
    EXPECT_EQ(sampled, 6u);

    // A step of 0 is taken as 1 instead of never advancing.
    cursor.GetHistgramL(onlyL, 0, nullptr);
    EXPECT_EQ(onlyL[100], 3u);
}

TEST_F(CursorTest, AveragesOfRgbAndOfLab) {
    CRGBImage image(2, 1);
    {
        CAccessRGBImage c(&image);
        c.WritePixel({0, 0, 0});
        c.WritePixel({1, 1, 1});
    }
    CAccessRGBImageByLab cursor(&image, table(), srgbToXyz(), nullptr);
    // The XYZ average converts the truncated mean colour, (0, 0, 0).
    CCIEXYZ xyz(5, 5, 5);
    cursor.GetAverageXYZ(nullptr, xyz);
    EXPECT_EQ(xyz[1], 0.0);
    // The Lab average averages the two pixels' Lab values.
    CCIELab one, mean;
    cursor.GetPixelLab(1, 0, one);
    cursor.GetAverageLab(nullptr, mean);
    EXPECT_NEAR(mean[0], one[0] / 2.0, 1e-12);
    EXPECT_GT(mean[0], 0.0);
    const CRect empty{1, 0, 1, 1};
    EXPECT_EQ(cursor.GetAverageL(&empty), 0.0);
}

TEST_F(CursorTest, ExportAndImportViewsConvertOneWayOnly) {
    CRGBGammaTable half;
    std::vector<unsigned short> entries(65536);
    for (int i = 0; i < 65536; ++i) {
        entries[i] = static_cast<unsigned short>(i / 2);
    }
    half.m_RTable.SetTable(entries.data(), 65536);
    half.m_GTable.SetTable(entries.data(), 65536);
    half.m_BTable.SetTable(entries.data(), 65536);
    const double swap[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1}; // red and green exchanged
    CRGBMatrix swapRG{CStdMatrix(3, 3, swap)};

    CRGBImage image(3, 1);
    {
        CAccessRGBImage c(&image);
        c.WritePixel({1000, 2000, 3000});
        c.WritePixel({4000, 5000, 6000});
        c.WritePixel({100, 200, 300});
    }
    {
        CReadRGBImage out(&image, &swapRG, &half, nullptr, nullptr);
        RGBColor run[3];
        out.ReadPixel(run, 3);
        EXPECT_TRUE(same(run[0], RGBColor{1000, 500, 1500})); // matrix, then tables
        RGBColor single;
        out.GetPixel(1, 0, single);
        EXPECT_TRUE(same(single, run[1]));
        // The average is of converted pixels.
        RGBColor mean;
        const CRect firstTwo{0, 0, 2, 1};
        out.GetAverage(&firstTwo, mean);
        EXPECT_TRUE(same(mean, RGBColor{1750, 1250, 2250}));
        // Writes through the export view change nothing.
        out.WritePixel(RGBColor{1, 1, 1});
        out.SetPixel(0, 0, RGBColor{1, 1, 1});
        out.WritePixel(run, 3);
    }
    {
        CWriteRGBImage in(&image, &half, &swapRG);
        RGBColor probe{9, 9, 9};
        in.GetPixel(0, 0, probe); // reads through the import view give nothing
        in.ReadPixel(probe);
        EXPECT_TRUE(same(probe, RGBColor{9, 9, 9}));
        CAccessRGBImage raw(&image);
        RGBColor p;
        raw.GetPixel(0, 0, p);
        EXPECT_TRUE(same(p, RGBColor{1000, 2000, 3000}));

        const RGBColor incoming[2] = {{2000, 4000, 6000}, {8, 6, 4}};
        in.SetCurrentPos(1, 0);
        in.WritePixel(incoming, 2); // tables, then matrix
        raw.GetPixel(1, 0, p);
        EXPECT_TRUE(same(p, RGBColor{2000, 1000, 3000}));
        in.SetPixel(0, 0, incoming[1]);
        raw.GetPixel(0, 0, p);
        EXPECT_TRUE(same(p, RGBColor{3, 4, 2}));
    }
    EXPECT_FALSE(image.IsLocking());
}

// The export view through a LittleCMS colour world between sRGB and sRGB gives what the matrix
// and tone-table path gives with the identity: the world's arithmetic is exact to within 1.
TEST_F(CursorTest, ColourWorldMatchesTheMatrixAndToneTablePath) {
    const qv::IccProfile srgb = qv::IccProfile::sRGB();
    const qv::ColorTransform world = qv::ColorTransform::create(srgb, srgb);
    ASSERT_TRUE(world.isValid());

    constexpr int kWidth = 4096;
    CRGBImage image(kWidth, 4);
    {
        CAccessRGBImage c(&image);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int v = x * 16 + y * 5;
                c.WritePixel({static_cast<uint16_t>(v), static_cast<uint16_t>(65535 - v),
                              static_cast<uint16_t>((v * 7) & 0xFFFF)});
            }
        }
    }
    CRGBGammaTable identity;
    std::vector<unsigned short> entries(65536);
    for (int i = 0; i < 65536; ++i) {
        entries[i] = static_cast<unsigned short>(i);
    }
    identity.m_RTable.SetTable(entries.data(), 65536);
    identity.m_GTable.SetTable(entries.data(), 65536);
    identity.m_BTable.SetTable(entries.data(), 65536);
    CRGBMatrix unit;

    CReadRGBImage throughWorld(&image, nullptr, nullptr, &world, nullptr);
    CReadRGBImage throughTables(&image, &unit, &identity, nullptr, nullptr);
    std::vector<RGBColor> a(kWidth), b(kWidth);
    int worst = 0;
    for (int y = 0; y < 4; ++y) {
        throughWorld.SetCurrentPos(0, y);
        throughWorld.ReadPixel(a.data(), kWidth);
        throughTables.SetCurrentPos(0, y);
        throughTables.ReadPixel(b.data(), kWidth);
        for (int x = 0; x < kWidth; ++x) {
            worst = std::max({worst, std::abs(a[x].red - b[x].red),
                              std::abs(a[x].green - b[x].green), std::abs(a[x].blue - b[x].blue)});
        }
    }
    EXPECT_LE(worst, 1);

    // World 2 follows world 1 (or the tables); an invalid world counts as none.
    const qv::ColorTransform invalid;
    CReadRGBImage twice(&image, nullptr, nullptr, &world, &world);
    CReadRGBImage ignored(&image, &unit, &identity, &invalid, &invalid);
    RGBColor p2, p0, raw;
    twice.GetPixel(100, 1, p2);
    ignored.GetPixel(100, 1, p0);
    CAccessRGBImage(&image).GetPixel(100, 1, raw);
    EXPECT_TRUE(same(p0, raw));
    EXPECT_NEAR(p2.red, raw.red, 2);
}

} // namespace
