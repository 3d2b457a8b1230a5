/*
 * Tests CDNGFile's demosaic variants, its white-balance helpers and GetLine, which reads finished
 * rows. Most tests set the reader's fields by hand instead of through Open; the last test runs a
 * whole DNG from Open through Decode. The demosaic variants read file b of 16-bit samples and
 * write file c of RGBColor pixels. GetLine reads m_OutFile and crops and resamples by the active
 * area, crop and scale fields. A callback returning zero cancels with error 12, and a missing
 * input or unopened output gives error 11.
 */
#include "imagefiles/dng/CDNGFile.h"

#include "support/DngFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace qv::test;

namespace {

using Variant = bool (CDNGFile::*)(const char*, const char*, double, double, PercentProgressProc,
                                   void*);

// A reader prepared as the decode passes leave it before the demosaic: an RGGB file of one
// sample per pixel, gains 1.
void prepareCfa(CDNGFile& d, uint32_t width, uint32_t height, std::vector<uint8_t> pattern = {0, 1, 1, 2}) {
    d.m_nRawWidth = width;
    d.m_nRawHeight = height;
    d.m_nSamplesPerPixel = 1;
    d.m_CFAPattern.Init(2, 2);
    for (uint32_t i = 0; i < 4; ++i) {
        // Pattern entries go row by row: {0, 1, 1, 2} puts 0 at (0, 0), 1 at (0, 1) and (1, 0),
        // and 2 at (1, 1).
        d.m_CFAPattern.Set(i / 2, i % 2, pattern[i]);
    }
}

struct Demosaiced {
    bool ok = false;
    std::vector<RGBColor> pixels;
    RGBColor at(uint32_t width, uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

Demosaiced demosaic(CDNGFile& d, Variant variant, const std::vector<uint16_t>& samples) {
    TempDir dir;
    const std::string in = dir.file("b"), out = dir.file("c");
    // Samples are written as raw 16-bit values in host byte order.
    writeBytes(in, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(samples.data()),
                                        reinterpret_cast<const uint8_t*>(samples.data() + samples.size())));
    Demosaiced r;
    r.ok = (d.*variant)(in.c_str(), out.c_str(), 0, 1, nullptr, nullptr);
    // Pixels are read even when the variant fails, so the caller sees whatever was written.
    r.pixels = readValues<RGBColor>(out);
    return r;
}

std::vector<uint16_t> field(uint32_t w, uint32_t h, const std::function<uint16_t(uint32_t, uint32_t)>& f) {
    std::vector<uint16_t> v(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            v[size_t(y) * w + x] = f(x, y);
        }
    }
    return v;
}

struct VariantCase {
    const char* name;
    Variant variant;
    uint32_t margin; // border rows and columns where zero rows enter the result
};

const VariantCase kVariants[] = {
    {"01", &CDNGFile::DoInterpolation01, 3},
    {"02", &CDNGFile::DoInterpolation02, 9},
    {"TEST00", &CDNGFile::DoInterpolationTEST00, 0},
    {"TEST01", &CDNGFile::DoInterpolationTEST01, 1},
};

} // namespace

TEST(CDNGFileDemosaicTest, AFlatFieldStaysFlat) {
    constexpr uint32_t W = 30, H = 28;
    for (const VariantCase& v : kVariants) {
        SCOPED_TRACE(v.name);
        CDNGFile d;
        prepareCfa(d, W, H);
        const Demosaiced r = demosaic(d, v.variant, std::vector<uint16_t>(size_t(W) * H, 1234));
        ASSERT_TRUE(r.ok) << d.GetError();
        ASSERT_EQ(r.pixels.size(), size_t(W) * H);
        // Only the interior inside the margin is checked, since the border mixes in zero rows.
        for (uint32_t y = v.margin; y < H - v.margin; ++y) {
            for (uint32_t x = v.margin; x < W - v.margin; ++x) {
                const RGBColor p = r.at(W, x, y);
                ASSERT_TRUE(p.red == 1234 && p.green == 1234 && p.blue == 1234)
                    << x << "," << y << ": " << p.red << " " << p.green << " " << p.blue;
            }
        }
    }
}

TEST(CDNGFileDemosaicTest, ALinearRampStaysThatRamp) {
    constexpr uint32_t W = 30, H = 30;
    struct Ramp {
        const char* name;
        std::function<uint16_t(uint32_t, uint32_t)> f;
    };
    // The largest value, 500 + 333 * 29 + 411 * 29 = 22076, stays within 16 bits.
    const Ramp ramps[] = {
        {"horizontal", [](uint32_t x, uint32_t) { return uint16_t(1000 + 700 * x); }},
        {"vertical", [](uint32_t, uint32_t y) { return uint16_t(900 + 650 * y); }},
        {"diagonal", [](uint32_t x, uint32_t y) { return uint16_t(500 + 333 * x + 411 * y); }},
    };
    for (const VariantCase& v : {kVariants[0], kVariants[1]}) {
        for (const Ramp& ramp : ramps) {
            SCOPED_TRACE(std::string(v.name) + " " + ramp.name);
            CDNGFile d;
            prepareCfa(d, W, H);
            const Demosaiced r = demosaic(d, v.variant, field(W, H, ramp.f));
            ASSERT_TRUE(r.ok);
            for (uint32_t y = v.margin; y < H - v.margin; ++y) {
                for (uint32_t x = v.margin; x < W - v.margin; ++x) {
                    const int expected = ramp.f(x, y);
                    const RGBColor p = r.at(W, x, y);
                    ASSERT_LE(std::abs(p.red - expected), 1) << x << "," << y;
                    ASSERT_LE(std::abs(p.green - expected), 1) << x << "," << y;
                    ASSERT_LE(std::abs(p.blue - expected), 1) << x << "," << y;
                }
            }
        }
    }
}

TEST(CDNGFileDemosaicTest, ZeroRowsAndColumnsEnterAtTheBorder) {
    // Red at (4, 0): dV 750, dH 0, the horizontal case keeps green 1000; the corner (0, 0)
    // has dV = dH = 562.5 and blends to 625.
    constexpr uint32_t W = 16, H = 12;
    CDNGFile d;
    prepareCfa(d, W, H);
    const Demosaiced r = demosaic(d, &CDNGFile::DoInterpolation01, std::vector<uint16_t>(W * H, 1000));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.at(W, 4, 0).green, 1000);
    EXPECT_EQ(r.at(W, 0, 0).green, 625);
    EXPECT_EQ(r.at(W, 0, 0).red, 1000);

    // One or two rows: the rows that are missing count as zero rows.
    for (uint32_t rows : {1u, 2u}) {
        CDNGFile small;
        prepareCfa(small, 6, rows);
        const Demosaiced s = demosaic(small, &CDNGFile::DoInterpolation01, std::vector<uint16_t>(6 * rows, 1000));
        ASSERT_TRUE(s.ok);
        // Only the pixel count is checked: one or two rows still give one pixel per sample.
        EXPECT_EQ(s.pixels.size(), size_t(6) * rows);
    }
}

TEST(CDNGFileDemosaicTest, LinearRawWritesNothingAndCancelWritesNoRow) {
    TempDir dir;
    const std::string in = dir.file("b"), out = dir.file("c");
    // 6 x 4 pixels of three 16-bit samples is enough input for either sample count.
    writeBytes(in, std::vector<uint8_t>(6 * 4 * 2 * 3, 0));
    for (Variant v : {&CDNGFile::DoInterpolation01, &CDNGFile::DoInterpolation02}) {
        CDNGFile linear;
        prepareCfa(linear, 6, 4);
        // With three samples per pixel the variants return success without creating the output.
        linear.m_nSamplesPerPixel = 3;
        EXPECT_TRUE((linear.*v)(in.c_str(), out.c_str(), 0, 1, nullptr, nullptr));
        EXPECT_FALSE(std::filesystem::exists(out));

        CDNGFile d;
        prepareCfa(d, 6, 4);
        int calls = 0;
        // Cancels at the first report, before any row is written.
        auto cancel = [](double, void* c) -> long { ++*static_cast<int*>(c); return 0; };
        EXPECT_FALSE((d.*v)(in.c_str(), out.c_str(), 0, 1, cancel, &calls));
        EXPECT_EQ(d.GetError(), 12);
        EXPECT_EQ(calls, 1);
        // The output file is created but left empty.
        EXPECT_EQ(std::filesystem::file_size(out), 0u);
        // Removed so that the next variant's linear case can check again that no output appears.
        std::filesystem::remove(out);
    }
    CDNGFile missing;
    prepareCfa(missing, 6, 4);
    // A missing input file gives error 11.
    EXPECT_FALSE(missing.DoInterpolation01(dir.file("none").c_str(), out.c_str(), 0, 1, nullptr, nullptr));
    EXPECT_EQ(missing.GetError(), 11);
}

TEST(CDNGFileDemosaicTest, ProgressReachesTheEndOnlyWhenTheLastIndexIsAMultipleOf100) {
    struct Case {
        uint32_t height;
        std::vector<double> reports;
    };
    // The expected values fit reports at row indexes 0 and 100 over height + 2. With 98 rows, 100
    // / (98 + 2) = 1.0; with 99 rows, the last report is 100 / 101.
    const Case cases[] = {{98, {0.0, 1.0}}, {99, {0.0, 100.0 / 101}}};
    for (const Case& c : cases) {
        CDNGFile d;
        prepareCfa(d, 4, c.height);
        std::vector<double> seen;
        auto record = [](double f, void* s) -> long {
            static_cast<std::vector<double>*>(s)->push_back(f);
            return 1;
        };
        TempDir dir;
        const std::string in = dir.file("b"), out = dir.file("c");
        writeBytes(in, std::vector<uint8_t>(size_t(4) * c.height * 2, 0));
        ASSERT_TRUE(d.DoInterpolation01(in.c_str(), out.c_str(), 0, 1, record, &seen));
        ASSERT_EQ(seen.size(), c.reports.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_DOUBLE_EQ(seen[i], c.reports[i]);
        }
    }
}

TEST(CDNGFileDemosaicTest, TheLineFitVariantReportsEveryRowAndStopsShortOfTheEnd) {
    CDNGFile d;
    prepareCfa(d, 4, 4);
    std::vector<double> seen;
    auto record = [](double f, void* s) -> long {
        static_cast<std::vector<double>*>(s)->push_back(f);
        return 1;
    };
    TempDir dir;
    const std::string in = dir.file("b"), out = dir.file("c");
    writeBytes(in, std::vector<uint8_t>(4 * 4 * 2, 0));
    ASSERT_TRUE(d.DoInterpolation02(in.c_str(), out.c_str(), 0, 1, record, &seen));
    // Fifteen reports for four rows, the last at 14 / 16, so this variant never reports 1.0.
    ASSERT_EQ(seen.size(), 15u);
    EXPECT_DOUBLE_EQ(seen.back(), 14.0 / 16);
}

TEST(CDNGFileDemosaicTest, DiagonalEdgesTakeGreenAndChromaAlongTheEdge) {
    // A red pixel at the centre of a 5 x 5 window: the samples just above-left of the
    // anti-diagonal are high, those below-right low.
    uint32_t P[5][5];
    for (auto& row : P) {
        for (uint32_t& v : row) v = 1500;
    }
    auto set = [&P](int dy, int dx, uint32_t v) { P[2 + dy][2 + dx] = v; };
    for (auto [dy, dx] : {std::pair{-1, 0}, {0, -1}, {1, -2}, {-2, 1}}) set(dy, dx, 2000);
    for (auto [dy, dx] : {std::pair{1, 0}, {0, 1}, {2, -1}, {-1, 2}}) set(dy, dx, 1000);
    set(1, -1, 1100);
    set(-1, 1, 1300);
    // Step-3 green values lie along the anti-diagonal through the centre: 300 below-left, 600 at
    // the centre and 900 above-right; every other work value is zero.
    LongRGBColor W[5][5] = {};
    W[3][1].green = 300;
    W[2][2].green = 600;
    W[1][3].green = 900;
    CDNGFile d;
    prepareCfa(d, 5, 5);
    TCalcPos<uint32_t> balanced;
    TCalcPos<LongRGBColor> work;
    // Both windows hold the same five rows with the same numbering and width, as the step reads
    // them side by side.
    balanced.m_nFirstLine = work.m_nFirstLine = -2;
    balanced.m_nRowWidth = work.m_nRowWidth = 5;
    for (int k = 0; k < 5; ++k) {
        balanced.m_Lines.push_back(P[k]);
        work.m_Lines.push_back(W[k]);
    }
    // Row 2, column 2 of the RGGB pattern is a red site.
    d.Interpolation02Step4(d.m_CFAPattern, 2, balanced, work, W[2]);
    // Green 600 is also the mean of the step-3 greens along the edge, 300 and 900.
    EXPECT_EQ(W[2][2].green, 600u);
    // Blue is green plus chroma taken along the edge. Blue sites (1, 3) and (3, 1) give 1300 - 900
    // = 400 and 1100 - 300 = 800, mean 600, and the centre green 600 makes 1200.
    EXPECT_EQ(W[2][2].blue, 1200u);
    EXPECT_EQ(W[2][0].green, 0u); // no edge there: step-3 values stay
}

TEST(CDNGFileDemosaicTest, TestVariantsCopyAndAverage) {
    constexpr uint32_t W = 6, H = 5;
    // Values of 10x + 100y + 1 make each site's position readable from its value.
    const std::vector<uint16_t> s = field(W, H, [](uint32_t x, uint32_t y) { return uint16_t(10 * x + 100 * y + 1); });
    CDNGFile d;
    prepareCfa(d, W, H);
    const Demosaiced grey = demosaic(d, &CDNGFile::DoInterpolationTEST00, s);
    ASSERT_TRUE(grey.ok);
    // TEST00 copies the sample into every channel.
    EXPECT_EQ(grey.at(W, 3, 2).red, s[2 * W + 3]);
    EXPECT_EQ(grey.at(W, 3, 2).blue, s[2 * W + 3]);

    const Demosaiced means = demosaic(d, &CDNGFile::DoInterpolationTEST01, s);
    ASSERT_TRUE(means.ok);
    // Red at (2, 2): blue from the four diagonals, green from the four direct neighbours.
    const RGBColor red = means.at(W, 2, 2);
    EXPECT_EQ(red.red, s[2 * W + 2]);
    EXPECT_EQ(red.blue, (s[1 * W + 1] + s[1 * W + 3] + s[3 * W + 1] + s[3 * W + 3]) / 4);
    EXPECT_EQ(red.green, (s[1 * W + 2] + s[3 * W + 2] + s[2 * W + 1] + s[2 * W + 3]) / 4);
    // Pixels in the first column or first row get green 0 instead of an average.
    EXPECT_EQ(means.at(W, 0, 2).green, 0);
    EXPECT_EQ(means.at(W, 2, 0).green, 0);
}

TEST(CDNGFileDemosaicTest, BalanceDividesAndMultipliesByTheGains) {
    CDNGFile d;
    prepareCfa(d, 2, 2);
    const uint16_t source[2] = {40000, 40000};
    uint32_t balanced[2] = {0, 0};
    // AdjustBalance divides by the gain of each site's colour: red 40000 / 0.5 = 80000, green / 1,
    // blue / 0.25 = 160000. The results are kept in 32 bits, so they may pass 65535.
    d.AdjustBalance(d.m_CFAPattern, 0, source, balanced, 2, 0.5, 1.0, 0.25);
    EXPECT_EQ(balanced[0], 80000u); // red
    EXPECT_EQ(balanced[1], 40000u); // green
    d.AdjustBalance(d.m_CFAPattern, 1, source, balanced, 2, 0.5, 1.0, 0.25);
    EXPECT_EQ(balanced[1], 160000u); // blue
    // The active top shifts the pattern row: image row 1 reads pattern row 0.
    d.m_nActiveTop = 1;
    d.AdjustBalance(d.m_CFAPattern, 1, source, balanced, 2, 0.5, 1.0, 0.25);
    EXPECT_EQ(balanced[0], 80000u); // row 1 reads pattern row 0
    // The active left shifts the pattern column the same way: column 1 now reads pattern column 0,
    // red.
    d.m_nActiveLeft = 1;
    d.AdjustBalance(d.m_CFAPattern, 1, source, balanced, 2, 0.5, 1.0, 0.25);
    EXPECT_EQ(balanced[1], 80000u); // colours shifted by one column
    // Zero gains saturate at the largest 32-bit value, 4294967295.
    d.AdjustBalance(d.m_CFAPattern, 1, source, balanced, 2, 0.0, 0.0, 0.0);
    EXPECT_EQ(balanced[0], 4294967295u);

    const LongRGBColor working[3] = {{80000, 40000, 160000}, {1000, 1000, 1000}, {300000, 0, 0}};
    RGBColor out[3];
    // RejustBalance multiplies the gains back and clips at 65535: 80000 * 0.5 = 40000 and 160000 *
    // 0.25 = 40000, while 300000 * 0.5 = 150000 clips.
    d.RejustBalance(working, out, 3, 0.5, 1.0, 0.25);
    EXPECT_EQ(out[0].red, 40000);
    EXPECT_EQ(out[0].green, 40000);
    EXPECT_EQ(out[0].blue, 40000);
    EXPECT_EQ(out[2].red, 65535);
    // 1000 * 0.3333 = 333.3 is truncated to 333.
    d.RejustBalance(working + 1, out, 1, 0.3333, 1.0, 1.0);
    EXPECT_EQ(out[0].red, 333);
}

// ---- output rows ----

namespace {

// A decoded RGB file whose pixel (x, y) is (x, y, 7) scaled by 100, opened as the output.
void prepareDecoded(CDNGFile& d, const TempDir& dir, uint32_t w, uint32_t h) {
    std::vector<RGBColor> px(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            px[size_t(y) * w + x] = RGBColor{uint16_t(100 * x), uint16_t(100 * y), 7};
        }
    }
    const std::string path = dir.file("decoded");
    writeBytes(path, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(px.data()),
                                          reinterpret_cast<const uint8_t*>(px.data() + px.size())));
    d.m_nRawWidth = w;
    d.m_nRawHeight = h;
    // Scale 1 and a crop covering the whole image make each output row a copy of a decoded row.
    d.m_DefaultScaleH = d.m_DefaultScaleV = 1.0;
    d.m_DefaultCropSizeH = w;
    d.m_DefaultCropSizeV = h;
    // GetLine reads the decoded pixels through m_OutFile.
    ASSERT_TRUE(d.m_OutFile.Open(path.c_str(), "rb"));
}

} // namespace

TEST(CDNGFileDemosaicTest, GetLineCropsAndResamples) {
    struct Case {
        const char* name;
        std::function<void(CDNGFile&)> set;
        unsigned long row;
        std::vector<std::pair<unsigned long, RGBColor>> expected; // output column, pixel
    };
    // Each expected pixel's red is 100 times its source column and its green 100 times its source
    // row.
    auto px = [](uint16_t r, uint16_t g) { return RGBColor{r, g, 7}; };
    // Direct reads run on through the file, so columns 20 and 21 of a crop starting at 18 land on
    // columns 0 and 1 of the next row. With scale 2, column 1 reads position 0.5, the mean 50, and
    // columns 38 and 39 keep the last column's 1900. When resampling, a half-pixel origin is kept
    // rather than cut. A source row at or past the end reads the last row, green 900.
    const std::vector<Case> cases = {
        {"direct", [](CDNGFile&) {}, 3, {{0, px(0, 300)}, {19, px(1900, 300)}}},
        {"direct with active area and crop",
         [](CDNGFile& d) {
             d.m_nActiveTop = 1;
             d.m_nActiveLeft = 2;
             // In the direct case the source is the active corner plus the crop origin, with 10.5
             // cut to 10: row 0 reads row 1 + 1 = 2, and column 0 reads 2 + 10 = 12, red 1200.
             d.m_DefaultCropOriginH = 10.5;
             d.m_DefaultCropOriginV = 1;
             d.m_DefaultCropSizeH = 4;
         },
         0, {{0, px(1200, 200)}, {3, px(1500, 200)}}},
        {"direct crop running into the next row",
         [](CDNGFile& d) { d.m_DefaultCropOriginH = 18; d.m_DefaultCropSizeH = 4; },
         2, {{1, px(1900, 200)}, {2, px(0, 300)}, {3, px(100, 300)}}},
        {"scale 2 across",
         [](CDNGFile& d) { d.m_DefaultScaleH = 2.0; d.m_DefaultCropSizeH = 20; },
         4, {{0, px(0, 400)}, {1, px(50, 400)}, {6, px(300, 400)}, {38, px(1900, 400)}, {39, px(1900, 400)}}},
        {"crop origin 10.5 when resampling",
         [](CDNGFile& d) { d.m_DefaultScaleH = 2.0; d.m_DefaultCropOriginH = 10.5; d.m_DefaultCropSizeH = 4; },
         0, {{0, px(1050, 0)}, {1, px(1100, 0)}}},
        {"the last row of a vertical scale",
         [](CDNGFile& d) { d.m_DefaultScaleV = 2.0; d.m_DefaultCropSizeV = 10; },
         19, {{0, px(0, 900)}, {5, px(500, 900)}}},
        {"a source row past the image is its last row",
         [](CDNGFile& d) { d.m_DefaultScaleV = 2.0; d.m_DefaultCropOriginV = 30; },
         0, {{3, px(300, 900)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CDNGFile d;
        prepareDecoded(d, dir, 20, 10);
        c.set(d);
        // GetRawWidth gives the width after crop and scale, since the scale-2 case reaches column
        // 39. Each pixel starts as (1, 1, 1) so that an unwritten column shows up.
        std::vector<RGBColor> line(d.GetRawWidth(), RGBColor{1, 1, 1});
        ASSERT_TRUE(d.GetLine(c.row, line.data())) << d.GetError();
        for (const auto& [column, expected] : c.expected) {
            ASSERT_LT(column, line.size());
            EXPECT_EQ(line[column].red, expected.red) << column;
            EXPECT_EQ(line[column].green, expected.green) << column;
            EXPECT_EQ(line[column].blue, expected.blue) << column;
        }
    }
    CDNGFile closed;
    RGBColor one{};
    // A reader that was never opened has no output file, so GetLine fails with error 11.
    EXPECT_FALSE(closed.GetLine(0, &one));
    EXPECT_EQ(closed.GetError(), 11);
}

TEST(CDNGFileDemosaicTest, ACfaFileFromOpenThroughEveryLine) {
    DngPlan plan;
    plan.width = 12;
    plan.height = 10;
    plan.samples = field(12, 10, [](uint32_t x, uint32_t y) { return uint16_t(2000 + 300 * x + 200 * y); });
    // The active area is top 1, left 2, bottom 9, right 12, with a crop of 8 x 6 from (1, 1)
    // inside it.
    plan.activeArea = {1, 2, 9, 12};
    plan.cropOrigin = {{1, 1}, {1, 1}};
    plan.cropSize = {{8, 1}, {6, 1}};
    TempDir dir;
    const std::string path = dir.file("x.dng");
    writeBytes(path, DngBuilder::build(plan));
    CDNGFile d;
    ASSERT_TRUE(d.Open(path.c_str())) << d.GetError();
    ASSERT_TRUE(d.Decode(dir.file("a").c_str(), dir.file("b").c_str(), dir.file("c").c_str(), nullptr, nullptr))
        << d.GetError();
    const std::vector<RGBColor> decoded = readValues<RGBColor>(dir.file("c"));
    // The decoded file keeps all 12 x 10 pixels; only GetLine crops.
    ASSERT_EQ(decoded.size(), 120u);
    ASSERT_EQ(d.GetRawWidth(), 8u);
    ASSERT_EQ(d.GetRawHeight(), 6u);
    std::vector<RGBColor> line(8);
    for (unsigned long row = 0; row < 6; ++row) {
        ASSERT_TRUE(d.GetLine(row, line.data()));
        for (unsigned long x = 0; x < 8; ++x) {
            // Output (x, row) reads decoded row row + active top 1 + crop origin 1, and column x +
            // active left 2 + crop origin 1.
            const RGBColor& want = decoded[(row + 1 + 1) * 12 + x + 2 + 1];
            ASSERT_EQ(line[x].red, want.red);
            ASSERT_EQ(line[x].green, want.green);
            ASSERT_EQ(line[x].blue, want.blue);
        }
    }
}
